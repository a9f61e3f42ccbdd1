#pragma once

#include <string>

// Files created in a folder that other people and programs may also write:
// never through a symbolic link, never into a file that is not a regular one,
// temporaries only under fresh names. Used for the harness's result files and
// by the tools for what they write.

// What stands under a name, as far as writing a file there is concerned.
enum class nameKind { absent, regularFile, symbolicLink, folder, fifo, device, socket, other };

// The kind of the name itself (a symbolic link is not followed).
nameKind nameKindOf(const std::string& path);
// The kind of what the name leads to (links followed; absent for a dangling link).
nameKind targetKindOf(const std::string& path);
// "a symbolic link", "a folder", "a FIFO", "a device", ... for messages.
const char* nameKind_describe(nameKind kind);

// Creates a new regular file under a name of its own beside `path`
// ("PATH.XXXXXX.partial", XXXXXX random), exclusively and without following a
// link, with the permissions a plain creation gives (0666 less the umask).
// Returns the descriptor (opened for writing, close-on-exec) and sets `name`,
// or -1 with errno set.
int createTemporaryBeside(const std::string& path, std::string& name);

// Creates `path` as a new regular file for writing: a regular file of that name
// is first removed (so that its content, and any other name it has, stays as
// it was), anything else under the name is refused (errno EEXIST). Never
// follows a link. Returns the descriptor or -1 with errno set.
int createFreshFile(const std::string& path);

// Whether the two names lead to one file (same device and inode); false when
// either does not exist.
bool sameFile(const std::string& a, const std::string& b);
