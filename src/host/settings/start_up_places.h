// The places on this machine where a file is read without anyone naming it:
// as settings or as code, by the shell at a login, the desktop at its
// start, the system's loader, the libraries ZELK itself loads (GStreamer,
// the image library, fontconfig, OpenSSL, X's keyboard) and ZELK at its
// own start.  A session on an interpreter server never makes or changes a
// file there, whatever the client's settings: what it left would run, or
// steer what runs, as the user, long after the session (its workspaces and
// data files stay its own, and the client's record keeps a workspace's
// latent expression from running).
//
// The places come from one table (kStartUpPlaceRows): the hidden entries
// of the home folder (every name beginning with "."), the folders the XDG
// rules give programs' settings, data, caches and state, ~/bin, the search
// paths and files the environment names for the loader, the shell and
// those libraries, and ZELK's own folders and files.  ZELK's own workspace
// folders are no such place, though they lie inside one (the default
// library lies in the data folder): a place that holds one of them is a
// place around it only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/files/host_folders.h"
#include "host/settings/settings.h"

namespace zelk {

// How a row's places are found.
enum class PlaceSource : uint8_t {
  kHomeHidden,         // the entries of the home folder whose names begin with "."
  kHomeFolder,         // the folder `name` of the home folder
  kEnvironmentFolder,  // the folder the variable `name` names, else `fallback` below the home folder
  kEnvironmentList,    // each folder of the list `name` names (":" between; an empty one is the
                       // current folder), else each of `fallback`
  kEnvironmentFiles,   // each file the variable `name` names (":" or blanks between)
  kZelkPlace,          // one of ZELK's own: `name` is a ZelkPlace's word
};

struct StartUpPlaceRow {
  PlaceSource source;
  const char* name;
  const char* fallback;  // nullptr for none
  const char* why;       // what reads there, as a refusal may tell it
};

// ZELK's own places, by the words kZelkPlace rows give them:
//   "preferences"  the preferences folder (preference, desktop, keymap and
//                  resource files, the server key, the record of files
//                  server sessions made)
//   "config home"  the folder above it: the settings folder ZELK found at its start
//   "data home"    the folder two above the default workspace folder: the
//                  data folder ZELK found at its start
//   "application"  the application folder (its programs, help, keymaps,
//                  resources, processors, SQL plug-ins, the image library's policy)
//   "program"      the folder of the running program, found as the
//                  application folder is
//   "settings files"  the preference files the command line named
//   "keymap files"    the keymap files the settings name
//   "home page"       the help's home page, when the settings name a file
extern const std::span<const StartUpPlaceRow> kStartUpPlaceRows;

struct StartUpPlace {
  std::string path;     // absolute, its links resolved as far as it exists
  bool hiddenEntries;   // the place is the hidden entries of `path`, not all of it
  const StartUpPlaceRow* row;
};

struct StartUpPlaces {
  std::vector<StartUpPlace> places;
  // ZELK's own workspace folders (the default library, library 10): a
  // place that holds one is none for what lies inside it.
  std::vector<std::string> ownFolders;
};

// The places as the environment `lookup` (the process's when empty), the
// settings and the running program give them now.
StartUpPlaces FindStartUpPlaces(const Settings& settings, const EnvironmentLookup& lookup = {});

// The row of the place where a file at `path` (absolute, its links
// resolved) would be read unasked: the path lies in a place, or a place
// lies inside it (a folder renamed or removed takes the place along);
// nullptr when it lies in none.
const StartUpPlaceRow* StartUpPlaceOf(const StartUpPlaces& places, const std::string& path);

// Whether `path` has a name below `folder` (which holds it) that begins
// with ".": a hidden file or folder, which shells and programs read as
// their settings wherever the user runs them.
bool HiddenBelow(const std::string& path, const std::string& folder);

// The names programs load as code, or as instructions to build or run
// something, from the folder they run in or the folder of a script they
// run, without anyone naming the file: Python imports a script's own
// folder before its standard library (json.py, sitecustomize.py), make
// reads a Makefile, pytest a conftest.py, a build tool its build file, a
// desktop its launchers.  Every folder a server session reaches may be one
// the user works in, so a session makes, writes, renames to or retypes no
// file of such a name anywhere, whatever the client's settings.
enum class CodeNameKind : uint8_t {
  kEnding,     // a name ending in `name` (".py"), compared without regard to case
  kWholeName,  // the whole name `name` ("Makefile"), compared without regard to case
};

struct CodeNameRow {
  CodeNameKind kind;
  const char* name;
  const char* why;  // what loads it
};

extern const std::span<const CodeNameRow> kCodeNameRows;

// The row naming the last name of `path` as one programs load as code;
// nullptr when none does.
const CodeNameRow* CodeNameOf(const std::string& path);

// A path with its links resolved as far as it exists, the rest as given
// (no "." or ".." left in it); empty for a relative one.
std::string ResolvedAsFarAsItGoes(const std::string& path);

}  // namespace zelk
