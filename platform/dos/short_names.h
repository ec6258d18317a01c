// DOS 8.3 names for host file names.
//
// A host name that is a valid 8.3 name apart from letter case is known to DOS
// by its upper-case form. Any other name gets a short alias derived from the
// name alone (up to two letters of it, four hex digits of a hash of it, "~1",
// and up to three letters of its extension), so that the alias stays the same
// for as long as the host name exists, whatever else comes and goes in the
// directory. Only when two names of one directory hash alike does the later
// one in byte order take "~2", "~3" and so on.
#pragma once

#include <string>
#include <vector>

// True when `name` (any case) is a valid 8.3 name: a base of 1 to 8 and an
// optional extension of 1 to 3 characters from the DOS file-name set.
bool is_short_name(const std::string& name);

// The DOS name of every host name of one directory, in the same order.
std::vector<std::string> short_names_of(const std::vector<std::string>& host_names);

// The 8.3 form DOS makes of a name typed for a new file: upper case, base
// cut to 8 and extension to 3 characters. Empty when the name cannot be one
// (no base, a character outside the DOS file-name set, a wildcard).
std::string normalised_short_name(const std::string& name);

// Upper-cases ASCII letters.
std::string dos_upper(const std::string& text);
