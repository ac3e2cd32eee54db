// The benchmark programs' command-line options: "--name value" pairs and "--name" flags.
#pragma once

#include <cstdlib>
#include <cstring>

// The value after name, or fallback when name is not given.
inline const char* TextOption(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

// Whether the option name (one without a value) is given.
inline bool Flag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

// The number after name, or fallback when name is not given.
inline int Option(int argc, char** argv, const char* name, int fallback)
{
    const char* value = TextOption(argc, argv, name, nullptr);
    return value != nullptr ? std::atoi(value) : fallback;
}
