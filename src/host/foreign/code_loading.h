// Loading foreign code at run time: shared libraries through the dynamic
// loader, and bundles.  A bundle here is a folder that holds a shared
// library ("ap100.bundle/ap100.so", or the one ".so" file the folder holds).
// Auxiliary processors, external functions and plug-ins all load their code
// through these operations; each reports failure by answering null and
// keeps no message.
#pragma once

#include <string>

namespace zelk {

// Whether a path (one with a "/") names something that is no file a
// library could be loaded from: a named pipe, a device, a folder.  The
// loader is never handed one: it would wait on a pipe until something
// wrote to it.
bool NamesNoLibraryFile(const std::string& path);
// Opens a shared library with every symbol bound at once (RTLD_NOW); a name
// without a "/" is looked for by the loader's own rules.  Null on failure,
// and for a path that names no file (NamesNoLibraryFile).
void* DlOpen(const std::string& path);
// The address of an exported symbol, or null.
void* FindLibrarySymbol(void* handle, const char* name);
// Closes what DlOpen opened.  Returns 0.
int DlClose(void* handle);

// The library a bundle folder holds: "<folder>/<stem>.so", where the stem is
// the folder's name without its extension, else the one ".so" file in the
// folder.  Empty when the path is no folder, or holds none or several.
std::string BundleLibraryPath(const std::string& folder);
// Loads a bundle's library; null when the path is no bundle or the library
// cannot be loaded.  Framework names (".framework" anywhere in the path)
// name the system's frameworks, which this platform has none of: null.
void* LoadCodeBundle(const std::string& path);
// The address of a function the bundle exports, or null.
void* BundleFunction(void* bundle, const char* name);
// Unloads the bundle's library.  Returns 0.
int UnloadBundle(void* bundle);

}  // namespace zelk
