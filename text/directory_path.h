#pragma once
// Checking a folder path typed into the directory dialog before it is used or created.
//
//   TqelDirPathCheck r = QelCheckDirectoryPath("../work\\new", "/home/me", {"/", "/media/usb"});
//   if (r.Ok) Use(r.Path); else Show(r.Message);   // r.Path: "/home/work/new"
//
// Both separators are accepted and a backslash stands for a slash. "./" and "../" at the start are taken
// from `base` (the current folder); a path that does not start at the root is relative to it, and "."
// and ".." alone are the base and its parent. Stepping up to the root itself is refused. The path must
// then start at the root of one of `volumes` (all start with "/"); every name in it must be 1 to 255
// bytes long and free of the characters " * / : < > ? \ | and of control characters. The root alone and
// one trailing separator are fine.
#include <string>
#include <vector>

namespace qel {

struct TqelDirPathCheck {
    bool Ok = false;
    std::string Path;    // the absolute path when Ok (relative paths joined to the base)
    std::string Message; // the message box text when not Ok
};

// The texts of the checks and of the dialog's questions, each formatted with the path and two line breaks.
extern const char* const kQelDirInvalidFilename;  // "%s%sInvalid Filename.%sPlease enter a different path."
extern const char* const kQelDirDriveNotExist;    // "%s%sDrive does not exist.%s..."
extern const char* const kQelDirExistsWarning;    // "%s%sThis path already exists.%sPlease enter..."
extern const char* const kQelDirExistsQuestion;   // "...Are you sure you want to use this path?"
extern const char* const kQelDirNotExistWarning;  // "%s%sThis path does not exist.%sPlease enter..."
extern const char* const kQelDirNotExistQuestion; // "...Are you sure you want to create this path?"

// `text` with its three %s replaced by `path`, CR LF and CR LF.
std::string QelFormatDirMessage(const char* text, const std::string& path);

TqelDirPathCheck QelCheckDirectoryPath(const std::string& typed, const std::string& base,
                                       const std::vector<std::string>& volumes);

} // namespace qel
