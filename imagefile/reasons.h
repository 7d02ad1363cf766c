#pragma once
// Why a file cannot be used, in the words the user reads after the file's name.
// Reasons that only one check gives stand beside that check.

inline constexpr const char* kNoSuchFile = "the file does not exist";
inline constexpr const char* kFolder = "it is a folder, not a file";
inline constexpr const char* kNotRegularFile = "it is not a regular file";
inline constexpr const char* kCannotRead = "the file cannot be read";
inline constexpr const char* kNoMemory = "there is not enough memory to read it";
// Read, a template could not be composed or encoded in the memory left.
inline constexpr const char* kNoMemoryToCompose = "there is not enough memory for it";
inline constexpr const char* kNotAnImage = "not an image in a format that can be read";
inline constexpr const char* kCutShort = "the file is cut short";
inline constexpr const char* kDamagedFile = "the file is damaged";

