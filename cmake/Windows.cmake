# The Windows build (make windows): the program as one static zolcfg.exe, its file layer
# over the Windows file calls (files/*Windows.cpp), the console back-end
# (host/HostWindowsConsole.cpp) and a main that takes the command line in UTF-16 (shell/MainWindows.cpp).
#
# The shared file code speaks POSIX names (open flags, struct stat, opendir); in this
# build files/WindowsPosix.h stands in front of every file and gives them their Windows
# meaning, so that code stays one text for both systems.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
add_compile_options(-include ${CMAKE_CURRENT_LIST_DIR}/../files/WindowsPosix.h)
set(WindowsFilesSources
    ${CMAKE_CURRENT_LIST_DIR}/../files/FileIoWindows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../files/SystemNamesWindows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../files/Utf16Windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../files/ExecutablePathWindows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../files/BlockLayerWindows.cpp)
set(ZolcfgMain shell/MainWindows.cpp)
