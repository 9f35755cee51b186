// The words the shells' completion offers (completion/ holds the bash and zsh
// scripts, which ask zolcfg --complete WORD... and offer what it prints), made from
// the option table, the settings' table and the hot key naming, so they follow the
// program.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct Completion {
    bool Files = false;              // complete a file name (the shell knows how)
    std::vector<std::string> Words;  // else these, each whole
};

// words: the command line after the program's name up to the word being completed,
// which is the last one (empty when a new word begins). A word that takes more
// (NAME=, Alt+) ends in '=' or '+'.
Completion CompleteWord(const std::vector<std::string_view>& words);

// --complete: prints ":files", or the words one a line; returns the exit code.
int PrintCompletion(const std::vector<std::string>& words);
