#pragma once
// engine-probe's subcommands. Each takes the arguments after its name and returns the exit
// code; they are listed in the table in main.cpp.

#include <string>
#include <vector>

namespace probe {

int RunDiskInfo(const std::vector<std::string>& args);
int RunVolumes(const std::vector<std::string>& args);
int RunWriteRaw(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunSave(const std::vector<std::string>& args);
int RunSearch(const std::vector<std::string>& args);
int RunCarve(const std::vector<std::string>& args);

}  // namespace probe
