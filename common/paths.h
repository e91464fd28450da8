#pragma once
// The one place that knows where the program's resources and the user folder are.
#include <QString>

namespace kv {

// The folder holding uis/, icns/, prs/, funs/ beside the program.
QString resourceRoot();
// Resource folder joined with a relative name; an absolute name comes back unchanged.
QString getResourcePath(const QString& name = {});

// Documents location: the platform's writable Documents folder, else "Documents" under home.
QString documentsLocation();
// Documents/Korvella; not created here.
QString userFolder();
// Returns userFolder()/foldName, creating both when missing. Throws kv::FolderError on failure.
QString makeFolderinDocuments(const QString& foldName);

}  // namespace kv
