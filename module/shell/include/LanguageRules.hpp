// LanguageRules.hpp — the rules behind the language texts, as pure
// functions: which components take a caption, the key a component is looked
// up by, when a key counts as found, and the conversion of the numbers of
// the "font" section. ApplyLanguage and GetLangText are thin callers.
#pragma once

#include "hwt/Profile.hpp"

#include <QString>
#include <optional>
#include <stdexcept>

namespace redo13 {

// A number of the "font" section that is not a whole decimal number.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Platform class names whose components take a caption (or a hint) from the
// language files. The test is a substring test that respects letter case,
// so "TBitBtn" qualifies and "TEdit" does not.
bool QualifiesForCaption(const QString &className);

// The key of a component: its name less a leading "cb", "rg", "mi", "tb",
// "lb", "bt" or "rb" ("btClose" -> "Close"). A one-letter name or a bare
// prefix gives an empty key, which is never found.
QString ComponentKey(const QString &name);

// Whole decimal number with an optional sign; anything else throws
// ConversionError with the text in it.
int ToWholeNumber(const QString &text);

// The value of `key` in `section`: the module set file first, the common
// file second. A value that is blank after trimming counts as not found.
// `trimmed` hands back the found value trimmed (component captions).
std::optional<QString> LookupKey(const hwt::profile::ProfileFile &setFile,
                                 const hwt::profile::ProfileFile &commonFile, const QString &section,
                                 const QString &key, bool trimmed = false);

// Paths of the two files under the installation root.
QString LanguageSetFilePath();
QString LanguageCommonFilePath();

} // namespace redo13
