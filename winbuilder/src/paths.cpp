// Locale names and the path rules of the resources folder.
//
// Paths are split and joined with the separator the caller names: the
// platform's own for real files ('\\' on Windows), so the rules can be
// exercised with Windows-style paths anywhere. '/' always counts as a
// separator too.
#include "fxwindowbuilder.h"

#include <fxascii.h>

namespace {

bool isSeparator(FXchar c, FXchar separator) {
    return c == '/' || c == separator;
}

// '/' turned into the separator; runs of separators collapsed into one,
// except the two that open a network name ("\\server\share").
FXString normalized(const FXString& path, FXchar separator) {
    FXString out;
    FXint n = path.length();
    for (FXint i = 0; i < n; ++i) {
        FXchar c = path[i];
        if (isSeparator(c, separator)) {
            bool keepSecond = separator == '\\' && i == 1 && isSeparator(path[0], separator);
            if (out.length() > 0 && out[out.length() - 1] == separator && !keepSecond) continue;
            out.append(separator);
        } else {
            out.append(c);
        }
    }
    return out;
}

FXint lastSeparator(const FXString& path, FXchar separator) {
    for (FXint i = path.length() - 1; i >= 0; --i) {
        if (isSeparator(path[i], separator)) return i;
    }
    return -1;
}

}  // namespace

FXString cutAtLastDash(const FXString& text) {
    FXint dash = text.rfind('-');
    if (dash <= 0) return FXString();
    return text.left(dash);
}

bool isAbsolutePath(const FXString& path) {
    if (path.length() >= 1 && (path[0] == '\\' || path[0] == '/')) return true;
    return path.length() >= 3 && Ascii::isLetter(path[0]) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

FXString pathDirectory(const FXString& path, FXchar separator) {
    FXString p = normalized(path, separator);
    FXint last = lastSeparator(p, separator);
    if (last < 0) return FXString();
    FXString dir = p.left(last);
    // The root keeps its separator: "/", "C:\".
    if (dir.empty() || (dir.length() == 2 && Ascii::isLetter(dir[0]) && dir[1] == ':')) {
        dir.append(separator);
    }
    return dir;
}

FXString pathName(const FXString& path, FXchar separator) {
    FXint last = lastSeparator(path, separator);
    return path.right(path.length() - last - 1);
}

FXString composeBasePath(const FXString& path, const FXString& programFolder, FXchar separator) {
    FXString result;
    if (isAbsolutePath(path)) {
        result = path;
    } else {
        result = programFolder;
        result.append(separator);
        result.append(path);
    }
    // Appended also when the text already ends in a separator.
    result.append(separator);
    return result;
}

std::vector<FXString> localeCandidates(const FXString& path, const FXString& locale, FXchar separator) {
    std::vector<FXString> candidates;
    FXString dir = pathDirectory(path, separator);
    FXString name = pathName(path, separator);
    for (FXString part = locale; !part.empty(); part = cutAtLastDash(part)) {
        FXString candidate = dir;
        if (!candidate.empty() && candidate[candidate.length() - 1] != separator) candidate.append(separator);
        candidate.append(part);
        candidate.append(separator);
        candidate.append(name);
        candidates.push_back(candidate);
    }
    return candidates;
}
