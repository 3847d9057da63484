#pragma once
// The running program's file (GetModuleFileName of the program): the folder beside it holds the program's
// own files, its name gives the settings file's.

#include <string>

// The full path of the running program; empty when it cannot be told.
std::string ProgramFilePath();
