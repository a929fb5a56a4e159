// Driving the simulator's readers from a fuzz target.
//
// The simulator stops on any input error with ArretSurErreur, which prints
// the message, releases memory and exits.  Here its RetourSurErreur hook
// throws instead, so one process can run start-up on many inputs: each input
// is written into a private run directory and start-up (parameter file, map,
// photoacoustic files, lists with their signal and array source files,
// initial-field files) runs on it as in a real run, up to the first step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The private run directory of this process (absolute, ending with "/"); it
// is also the current directory, so relative names in a parameter file name
// files in it.
const std::string& RunDirectory();

// Writes a file of the run directory, replacing it.
void WriteFile(const std::string& name, const uint8_t* data, size_t size);
void WriteFile(const std::string& name, const std::string& text);
void RemoveFile(const std::string& name);

// A small valid run: the parameter file (its text given by extra lines
// appended to a few general keys), a 16 x 12 geometry map.
void WriteBaseRun(const std::string& extraParameters = "");

// Runs start-up on the run directory; returns whether it went through
// without an error.  Anything the simulator holds afterwards is released.
bool RunStartup();

}  // namespace fuzz
