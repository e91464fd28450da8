#pragma once
// The files a random walk reads and writes: curves, maps, hostile and empty files, user
// functions and image frames under one folder of the fresh home, and a folder for what it saves.
#include <QString>
#include <QStringList>

namespace kvwalk {

struct Fixtures {
  QString root;    // everything below lives here
  QString saves;   // where the walk's file dialogs save
  QString readOnly;  // a folder nothing can be written into
  QString frames;  // frame_1.bin ... of a blurred slanted edge
  int frameCount = 0, frameWidth = 0, frameHeight = 0;
  QStringList folders;  // folders a folder chooser may be given (with an empty one)
};

// Writes every file; the seed varies the garbage bytes.
Fixtures writeFixtures(const QString& root, unsigned seed);

}  // namespace kvwalk
