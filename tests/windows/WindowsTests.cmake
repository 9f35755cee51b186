# The unit tests built for Windows (make test-windows runs them under Wine): every test
# folder's files that need no POSIX system call of their own, with the fake host, and
# the tests of the Windows file layer (tests/windows). The end-to-end tests of
# zolcfg.exe in Wine's consoles are tests/windows/wine_e2e.py.
add_library(fakehost OBJECT support/FakeHost.cpp)
target_link_libraries(fakehost PUBLIC kit GTest::gtest PRIVATE zolcfg_warnings)
add_library(hostsupport STATIC support/TempDirWindows.cpp support/ScreenSvg.cpp)
target_link_libraries(hostsupport PUBLIC host files GTest::gtest PRIVATE zolcfg_warnings)
add_library(dialogsupport STATIC support/CommandStory.cpp)
target_link_libraries(dialogsupport PUBLIC dialogs hostsupport PRIVATE zolcfg_warnings)
add_library(shellsupport STATIC support/ShellDriver.cpp)
target_link_libraries(shellsupport PUBLIC shell GTest::gtest PRIVATE zolcfg_warnings)

# Files that make FIFOs, sockets, mounts or child processes, which Windows has not, or
# that read /proc or watch directories through inotify.
set(PosixOnlyTests dialogs/FileFaultsTest.cpp dialogs/ImagePatcherTest.cpp
    dialogs/PatcherTest.cpp files/DiskImageTest.cpp files/FilesTest.cpp
    dialogs/ConcurrentWriteTest.cpp dialogs/SaveOverChangeTest.cpp host/SignalStandbyTest.cpp
    files/GuestDiskTest.cpp files/LongNamesTest.cpp shell/CompletionImageTest.cpp
    shell/StartUpLookupTest.cpp)

function(zolcfg_windows_test name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  foreach(skip ${PosixOnlyTests})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${skip})
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} fakehost GTest::gtest_main zolcfg_warnings)
endfunction()

zolcfg_windows_test(host_tests host host kit hostsupport)
zolcfg_windows_test(kit_tests kit kit hostsupport)
zolcfg_windows_test(files_tests files files hostsupport)
zolcfg_windows_test(config_tests config config)
zolcfg_windows_test(dialogs_tests dialogs dialogs config kit dialogsupport)
zolcfg_windows_test(shell_tests shell shell shellsupport dialogsupport)
zolcfg_windows_test(windows_tests windows config files hostsupport)
