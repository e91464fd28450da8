#pragma once
// Inside of the delimited-text reader (reader.cpp, number_table.cpp): text split into rows of
// fields by the csv rules, and the number tables read from files.
#include <cstddef>
#include <cstring>
#include <string>

#include <QString>

#include "common/errors.h"
#include "common/number_text.h"
#include "import/import_preset.h"
#include "import/reader.h"

namespace kv::csv {

// A file is read in pieces of this size into one reused buffer, so its text never lies in memory
// whole: the numbers go straight into the array they end in.
inline constexpr size_t kPiece = size_t(1) << 20;
// The least a part of a file read by several threads holds: a file under two is read by one.
inline constexpr size_t kPartBytes = size_t(1) << 20;

inline char delimiterChar(Delimiter d) {
  switch (d) {
    case Delimiter::Comma: return ',';
    case Delimiter::Space: return ' ';
    case Delimiter::Tab: return '\t';
    case Delimiter::Other: break;
  }
  throw Error("Choose a delimiter: \",\", \"space\" or \"tab\"");
}

inline constexpr char kBom[] = "\xEF\xBB\xBF";

inline const char* skipBom(const char* p, const char* end) {
  if (end - p >= 3 && std::memcmp(p, kBom, 3) == 0) return p + 3;
  return p;
}

// Blanks that Python strips around a number, as Mac Roman bytes (0xCA is the no-break space).
inline bool isBlankByte(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0xCA; }

inline bool cellNumber(const char* b, const char* e, double& v) {
  while (b < e && isBlankByte(static_cast<unsigned char>(*b))) ++b;
  while (e > b && isBlankByte(static_cast<unsigned char>(e[-1]))) --e;
  return parseCell(b, e, v);  // bytes >= 0x80 never belong to a number: no decoding needed
}

// Splits [p, end) into rows of fields. The sink gets field(begin, end) for each field (quoted ones
// unescaped into a buffer) and endRow() at each line end; a sink with a number fast path may take a
// whole field first. Unless final, [p, end) is only a piece of the text: a row that reaches its
// end is given up (abandonRow) and the return value points at its start, to be parsed again with
// the next piece. Sets unclosed when a quoted field runs to the end of the text.
template <class Sink>
const char* splitCsv(const char* p, const char* end, char delim, bool final, Sink& sink, bool& unclosed) {
  std::string buf;
  while (p < end) {
    const char* rowStart = p;
    if (*p == '\r' || *p == '\n') {
      if (*p == '\r' && p + 1 == end && !final) return rowStart;
      p = *p == '\r' && p + 1 < end && p[1] == '\n' ? p + 2 : p + 1;
      sink.endRow();
      continue;
    }
    auto giveUp = [&] {
      sink.abandonRow();
      return rowStart;
    };
    for (;;) {
      if (!sink.fastField(p, end, delim)) {
        if (p < end && *p == '"') {
          buf.clear();
          ++p;
          bool open = false;
          for (;;) {
            if (p == end) {
              open = true;
              break;
            }
            const char c = *p++;
            if (c != '"') {
              buf += c;
              continue;
            }
            if (p < end && *p == '"') {
              buf += '"';
              ++p;
              continue;
            }
            // After the closing quote the rest of the field is plain text.
            while (p < end && *p != delim && *p != '\r' && *p != '\n') buf += *p++;
            break;
          }
          if (p == end && !final) return giveUp();
          if (open) unclosed = true;
          sink.field(buf.data(), buf.data() + buf.size());
        } else {
          const char* start = p;
          while (p < end && *p != delim && *p != '\r' && *p != '\n') ++p;
          if (p == end && !final) return giveUp();
          sink.field(start, p);
        }
      } else if (p == end && !final) {
        return giveUp();
      }
      if (p == end) {
        sink.endRow();
        break;
      }
      if (*p == delim) {
        ++p;
        if (p == end) {
          if (!final) return giveUp();
          sink.field(p, p);  // a trailing delimiter ends with an empty field
          sink.endRow();
          break;
        }
        continue;
      }
      if (*p == '\r' && p + 1 == end && !final) return giveUp();
      p = *p == '\r' && p + 1 < end && p[1] == '\n' ? p + 2 : p + 1;
      sink.endRow();
      break;
    }
  }
  return p;
}

// A file's cleaned number table, read in pieces of piece bytes; in the map layouts (cornerRule)
// the corner cell takes no part in the cleaning. A file of at least two parts of partBytes is
// read by several threads taking its parts in turn, with the same result.
NumberTable readNumbers(const QString& path, Delimiter delimiter, size_t piece, bool cornerRule, size_t partBytes);

// Makes a hold rows x cols of its first rows * cols values, in storage order, without copying
// them; a smaller size gives the rest of the memory back.
void reshapeFront(RowMajorArray& a, Eigen::Index rows, Eigen::Index cols);

}  // namespace kv::csv
