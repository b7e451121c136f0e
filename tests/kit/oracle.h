// A decoder written the plain way, byte by byte with printf: what client must print for any bytes.
#pragma once

#include <string>

// The output for input, as client prints it; shares no code with the programs.
std::string plainDecode(const std::string& input);
