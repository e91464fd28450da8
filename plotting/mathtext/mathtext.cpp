/*
 * Lays out text with TeX-like math between dollar signs as a tree of boxes, each knowing its width
 * and its ascent and descent about the baseline, and draws that tree with a painter. layout()
 * splits each line at unescaped dollar pairs, turns plain parts into single glyph boxes and math
 * parts into boxes through Parser, then stacks the lines by baseline. Parser reads the source with
 * one forward-moving position in recursive descent: parseList gathers atoms, joinAtoms puts
 * TeX-style spacing between them, and scripts, fractions, roots and \left…\right build composite
 * boxes. Sizes follow em at the script level (full size, 0.7, then 0.5). Any parse error throws
 * MathTextError naming the source and the reason.
 */
#include "plotting/mathtext/mathtext.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kv {

namespace mathtext {

// Ascent is measured up from the baseline and descent down from it; a parent places its children
// from these three numbers alone.
struct Box {
  double width = 0, ascent = 0, descent = 0;
  virtual ~Box() = default;
  // Draws with the baseline's left end at (x, y).
  virtual void draw(QPainter& p, double x, double y, const QColor& c) const = 0;
};
using BoxPtr = std::shared_ptr<Box>;

// The metrics are taken from the font once, at construction; draw uses the same font, so what is
// drawn matches what was measured.
struct GlyphBox : Box {
  QString text;
  QFont font;
  GlyphBox(const QString& t, const QFont& f) : text(t), font(f) {
    QFontMetricsF fm(font);
    width = fm.horizontalAdvance(text);
    ascent = fm.ascent();
    descent = fm.descent();
    // Italic letters lean out of their advance; keep the next box clear of them.
    if (font.italic()) width += fm.height() * 0.04;
  }
  void draw(QPainter& p, double x, double y, const QColor& c) const override {
    p.setFont(font);
    p.setPen(c);
    p.drawText(QPointF(x, y), text);
  }
};

// A negative width, as for \!, pulls the following boxes back to the left.
struct SpaceBox : Box {
  explicit SpaceBox(double w) { width = w; }
  void draw(QPainter&, double, double, const QColor&) const override {}
};

struct HListBox : Box {
  struct Item {
    BoxPtr box;
    double x, shift;  // shift: baseline moved up by this much
  };
  std::vector<Item> items;
  void add(const BoxPtr& b, double shift = 0) {
    // The item's x is the list's width before this box, so children sit side by side. A box raised
    // by 3 with ascent 10 and descent 2 lifts the list's ascent to at least 13, while its descent
    // adds at least −1.
    items.push_back({b, width, shift});
    width += b->width;
    ascent = std::max(ascent, b->ascent + shift);
    descent = std::max(descent, b->descent - shift);
  }
  void draw(QPainter& p, double x, double y, const QColor& c) const override {
    for (const auto& it : items) it.box->draw(p, x + it.x, y - it.shift, c);
  }
};

struct RuleBox : Box {
  double thickness;
  RuleBox(double w, double t) : thickness(t) {
    width = w;
    ascent = t;
  }
  void draw(QPainter& p, double x, double y, const QColor& c) const override {
    p.fillRect(QRectF(x, y - thickness, width, thickness), c);
  }
};

// The rule sits at the math axis, em/4 above the baseline, with the numerator above it and the
// denominator below, each a gap away. For em 20: the rule is max(1, 1.2) = 1.2 thick, the axis is
// 5, the gap 2.4 and the side pad 1.6.
struct FracBox : Box {
  BoxPtr num, den;
  double rule, axis, gap, pad;
  FracBox(BoxPtr n, BoxPtr d, double em) : num(std::move(n)), den(std::move(d)) {
    rule = std::max(1.0, em * 0.06);
    axis = em * 0.25;
    gap = em * 0.12;
    pad = em * 0.08;
    width = std::max(num->width, den->width) + 2 * pad;
    ascent = axis + rule / 2 + gap + num->descent + num->ascent;
    // Because the axis lies above the baseline, it is subtracted here; the denominator reaches
    // below the baseline by everything below the rule, less the axis height.
    descent = -axis + rule / 2 + gap + den->ascent + den->descent;
  }
  void draw(QPainter& p, double x, double y, const QColor& c) const override {
    const double ruleY = y - axis;
    p.fillRect(QRectF(x + pad * 0.5, ruleY - rule / 2, width - pad, rule), c);
    // Each part is centred in the width, and its baseline is placed so that its descent (or
    // ascent, for the denominator) ends exactly a gap from the rule.
    num->draw(p, x + (width - num->width) / 2, ruleY - rule / 2 - gap - num->descent, c);
    den->draw(p, x + (width - den->width) / 2, ruleY + rule / 2 + gap + den->ascent, c);
  }
};

// Delimiters drawn as strokes so that they stretch to any height.
struct DelimBox : Box {
  QChar kind;  // ( ) [ ] | L (floor left) R (floor right) . (none)
  double em, line;
  // The caller gives the height to cover; only round brackets widen with height, capped at 0.6 em.
  // For em 20 and height 40: min(6 + 2, 12) = 8.
  DelimBox(QChar k, double asc, double desc, double emIn) : kind(k), em(emIn) {
    line = std::max(1.0, em * 0.06);
    ascent = asc;
    descent = desc;
    const double h = asc + desc;
    if (kind == QLatin1Char('.')) width = em * 0.1;
    else if (kind == QLatin1Char('|')) width = em * 0.3;
    else if (kind == QLatin1Char('(') || kind == QLatin1Char(')')) width = std::min(em * 0.3 + h * 0.05, em * 0.6);
    else width = em * 0.35;
  }
  void draw(QPainter& p, double x, double y, const QColor& c) const override {
    if (kind == QLatin1Char('.')) return;
    const double top = y - ascent, bot = y + descent;
    QPen pen(c, line);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The strokes keep to the middle 60% of the box, leaving room on either side.
    const double l = x + width * 0.2, r = x + width * 0.8;
    QPainterPath path;
    if (kind == QLatin1Char('(')) {
      path.moveTo(r, top);
      // The control points lie 0.1 width beyond the inner edge, so the bracket bows out past l
      // between its ends.
      path.cubicTo(l - width * 0.1, top + (bot - top) * 0.25, l - width * 0.1, bot - (bot - top) * 0.25, r, bot);
    } else if (kind == QLatin1Char(')')) {
      path.moveTo(l, top);
      path.cubicTo(r + width * 0.1, top + (bot - top) * 0.25, r + width * 0.1, bot - (bot - top) * 0.25, l, bot);
    } else if (kind == QLatin1Char('[')) {
      path.moveTo(r, top);
      path.lineTo(l, top);
      path.lineTo(l, bot);
      path.lineTo(r, bot);
    } else if (kind == QLatin1Char(']')) {
      path.moveTo(l, top);
      path.lineTo(r, top);
      path.lineTo(r, bot);
      path.lineTo(l, bot);
    } else if (kind == QLatin1Char('|')) {
      path.moveTo(x + width / 2, top);
      path.lineTo(x + width / 2, bot);
    } else if (kind == QLatin1Char('L')) {
      path.moveTo(l, top);
      path.lineTo(l, bot);
      path.lineTo(r, bot);
    } else if (kind == QLatin1Char('R')) {
      path.moveTo(r, top);
      path.lineTo(r, bot);
      path.lineTo(l, bot);
    }
    p.drawPath(path);
  }
};

struct SqrtBox : Box {
  BoxPtr body;
  double em, line, sign, gap;
  // The sign takes 0.55 em before the body; the box rises a gap plus one line width above the body
  // for the bar.
  SqrtBox(BoxPtr b, double emIn) : body(std::move(b)), em(emIn) {
    line = std::max(1.0, em * 0.06);
    gap = em * 0.1;
    sign = em * 0.55;
    width = sign + body->width + em * 0.1;
    ascent = body->ascent + gap + line;
    descent = body->descent;
  }
  void draw(QPainter& p, double x, double y, const QColor& c) const override {
    // The top is moved down by half a line so the bar's stroke stays within the box's ascent.
    const double top = y - ascent + line / 2, bot = y + descent;
    QPen pen(c, line);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    // The tick runs from 45% of the height up to 55%, down to the bottom at 0.6 of the sign's
    // width, then up to the bar, which runs to the box's right edge.
    path.moveTo(x, bot - (bot - top) * 0.45);
    path.lineTo(x + sign * 0.3, bot - (bot - top) * 0.55);
    path.lineTo(x + sign * 0.6, bot);
    path.lineTo(x + sign, top);
    path.lineTo(x + width, top);
    p.drawPath(path);
    body->draw(p, x + sign, y, c);
  }
};

// TeX atom classes; joinAtoms chooses the spacing between neighbouring atoms from them.
enum class Kind { Ord, Bin, Rel, Open, Close, Punct, Op };

struct Atom {
  BoxPtr box;
  Kind kind = Kind::Ord;
};

// Lowercase letters are drawn italic and capitals upright, as decided in parseCommand.
const std::map<QString, QString>& greek() {
  static const std::map<QString, QString> m = {
      {"alpha", "α"},   {"beta", "β"},     {"gamma", "γ"},  {"delta", "δ"},   {"epsilon", "ϵ"},
      {"varepsilon", "ε"}, {"zeta", "ζ"},  {"eta", "η"},    {"theta", "θ"},   {"vartheta", "ϑ"},
      {"iota", "ι"},    {"kappa", "κ"},    {"lambda", "λ"}, {"mu", "μ"},      {"nu", "ν"},
      {"xi", "ξ"},      {"pi", "π"},       {"varpi", "ϖ"},  {"rho", "ρ"},     {"varrho", "ϱ"},
      {"sigma", "σ"},   {"varsigma", "ς"}, {"tau", "τ"},    {"upsilon", "υ"}, {"phi", "ϕ"},
      {"varphi", "φ"},  {"chi", "χ"},      {"psi", "ψ"},    {"omega", "ω"},   {"Gamma", "Γ"},
      {"Delta", "Δ"},   {"Theta", "Θ"},    {"Lambda", "Λ"}, {"Xi", "Ξ"},      {"Pi", "Π"},
      {"Sigma", "Σ"},   {"Upsilon", "Υ"},  {"Phi", "Φ"},    {"Psi", "Ψ"},     {"Omega", "Ω"},
  };
  return m;
}

struct Symbol {
  QString text;
  Kind kind;
};

const std::map<QString, Symbol>& symbols() {
  static const std::map<QString, Symbol> m = {
      {"cdot", {"⋅", Kind::Bin}},    {"times", {"×", Kind::Bin}},  {"pm", {"±", Kind::Bin}},
      {"mp", {"∓", Kind::Bin}},      {"div", {"÷", Kind::Bin}},    {"infty", {"∞", Kind::Ord}},
      {"partial", {"∂", Kind::Ord}}, {"neg", {"¬", Kind::Ord}},    {"leq", {"≤", Kind::Rel}},
      {"geq", {"≥", Kind::Rel}},     {"neq", {"≠", Kind::Rel}},    {"approx", {"≈", Kind::Rel}},
      {"sim", {"∼", Kind::Rel}},     {"propto", {"∝", Kind::Rel}}, {"circ", {"∘", Kind::Bin}},
      {"nabla", {"∇", Kind::Ord}},   {"hbar", {"ℏ", Kind::Ord}},   {"degree", {"°", Kind::Ord}},
      {"AA", {"Å", Kind::Ord}},      {"ell", {"ℓ", Kind::Ord}},    {"to", {"→", Kind::Rel}},
      {"rightarrow", {"→", Kind::Rel}}, {"leftarrow", {"←", Kind::Rel}},
      {"{", {"{", Kind::Open}},      {"}", {"}", Kind::Close}},    {"%", {"%", Kind::Ord}},
      {"$", {"$", Kind::Ord}},       {"_", {"_", Kind::Ord}},      {"#", {"#", Kind::Ord}},
      {"&", {"&", Kind::Ord}},
  };
  return m;
}

// Widths in em; the thin, medium and thick spaces are 3, 4 and 5 eighteenths of an em, and \! is a
// negative thin space.
const std::map<QString, double>& spaces() {
  static const std::map<QString, double> m = {
      {",", 3.0 / 18}, {":", 4.0 / 18}, {";", 5.0 / 18}, {"!", -3.0 / 18}, {" ", 0.3},
      {"quad", 1.0},   {"qquad", 2.0},  {"enspace", 0.5},
  };
  return m;
}

// s_ is a reference, so the source string must outlive the parser; layout() keeps each part alive
// through parseAll.
class Parser {
 public:
  Parser(const QString& src, const QFont& base) : s_(src), base_(base) {}

  // Anything left after the top-level list, which stops only at '}', \right or the end, is an
  // error; a stray '}' gets its own message.
  BoxPtr parseAll() {
    BoxPtr b = parseList(0, false);
    if (pos_ < s_.size()) {
      if (s_[pos_] == QLatin1Char('}')) fail(QStringLiteral("unbalanced braces: unexpected '}'"));
      fail(QStringLiteral("unexpected text at position %1").arg(pos_));
    }
    return b;
  }

 private:
  const QString& s_;
  QFont base_;
  qsizetype pos_ = 0;

  [[noreturn]] void fail(const QString& why) const {
    throw MathTextError(QStringLiteral("cannot lay out math text \"%1\": %2").arg(s_, why));
  }

  QFont fontAt(int level, bool italic) const {
    QFont f = base_;
    // Levels above 2 also use half size; a pixel size is rounded, and both kinds of size are kept
    // at least 1.
    const double scale = level == 0 ? 1.0 : (level == 1 ? 0.7 : 0.5);
    if (base_.pixelSize() > 0) f.setPixelSize(std::max(1, int(std::lround(base_.pixelSize() * scale))));
    else f.setPointSizeF(std::max(1.0, base_.pointSizeF() * scale));
    f.setItalic(italic);
    return f;
  }
  // The em is 0.85 of the upright font's line height at that level, so every spacing rule scales
  // with script size.
  double emAt(int level) const { return QFontMetricsF(fontAt(level, false)).height() * 0.85; }

  void skipBlanks() {
    while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
  }
  bool atEnd() const { return pos_ >= s_.size(); }

  // Reads ahead without moving: it returns a backslash and its run of letters, or a backslash and
  // one non-letter such as "\{", or a lone "\" at the end, which parseCommand then rejects as an
  // unknown command. It returns empty when no backslash is at pos_.
  QString peekCommand() const {
    if (pos_ >= s_.size() || s_[pos_] != QLatin1Char('\\')) return {};
    qsizetype i = pos_ + 1;
    if (i >= s_.size()) return QStringLiteral("\\");
    if (!s_[i].isLetter()) return s_.mid(pos_, 2);
    while (i < s_.size() && s_[i].isLetter()) ++i;
    return s_.mid(pos_, i - pos_);
  }

  // Reads a list of atoms up to '}', \right or the end, with TeX's spacing between them.
  BoxPtr parseList(int level, bool inGroup) {
    std::vector<Atom> atoms;
    for (;;) {
      skipBlanks();
      if (atEnd()) break;
      const QChar c = s_[pos_];
      if (c == QLatin1Char('}')) {
        if (!inGroup) fail(QStringLiteral("unbalanced braces: unexpected '}'"));
        break;
      }
      const QString cmd = peekCommand();
      // \right is left unread, so the \left handler that started this list can check for it and
      // consume it.
      if (cmd == QLatin1String("\\right")) break;
      atoms.push_back(parseAtomWithScripts(level));
    }
    return joinAtoms(atoms, level);
  }

  BoxPtr joinAtoms(std::vector<Atom>& atoms, int level) {
    auto list = std::make_shared<HListBox>();
    // Spacing is added only at level 0; scripts and fraction parts are set tight.
    const double em = emAt(level);
    // A binary operator with nothing to its left (or after an operator or opening) is unary.
    for (size_t i = 0; i < atoms.size(); ++i) {
      if (atoms[i].kind != Kind::Bin) continue;
      const bool leftOk = i > 0 && (atoms[i - 1].kind == Kind::Ord || atoms[i - 1].kind == Kind::Close);
      const bool rightOk = i + 1 < atoms.size();
      if (!leftOk || !rightOk) atoms[i].kind = Kind::Ord;
    }
    for (size_t i = 0; i < atoms.size(); ++i) {
      if (i > 0 && level == 0) {
        const Kind a = atoms[i - 1].kind, b = atoms[i].kind;
        double sp = 0;
        // Later rules override earlier ones, so a relation next to a binary operator gets 5/18 em;
        // punctuation gets 3/18 em after it whatever follows.
        if (a == Kind::Bin || b == Kind::Bin) sp = 4.0 / 18;
        if (a == Kind::Rel || b == Kind::Rel) sp = 5.0 / 18;
        if (a == Kind::Punct) sp = 3.0 / 18;
        if (a == Kind::Op && b == Kind::Ord) sp = 3.0 / 18;
        if (sp > 0) list->add(std::make_shared<SpaceBox>(sp * em));
      }
      list->add(atoms[i].box);
    }
    if (atoms.empty()) {
      // An empty list still gets some height, so an empty group, such as an empty numerator, does
      // not collapse to nothing.
      QFontMetricsF fm(fontAt(level, false));
      list->ascent = fm.ascent() * 0.6;
    }
    return list;
  }

  Atom parseAtomWithScripts(int level) {
    Atom nucleus;
    skipBlanks();
    // A script with no base, such as "^2" at the start, hangs on a zero-width box. The callers
    // have already checked that pos_ is not at the end.
    if (s_[pos_] == QLatin1Char('^') || s_[pos_] == QLatin1Char('_')) {
      nucleus.box = std::make_shared<SpaceBox>(0.0);
    } else {
      nucleus = parseNucleus(level);
    }
    BoxPtr sup, sub;
    for (;;) {
      skipBlanks();
      if (atEnd()) break;
      const QChar c = s_[pos_];
      if (c != QLatin1Char('^') && c != QLatin1Char('_')) break;
      ++pos_;
      const bool isSup = c == QLatin1Char('^');
      if (isSup && sup) fail(QStringLiteral("double superscript"));
      if (!isSup && sub) fail(QStringLiteral("double subscript"));
      skipBlanks();
      if (atEnd()) fail(QStringLiteral("missing script after '%1'").arg(c));
      // Scripts are parsed one level down, so they are smaller and set without spacing.
      BoxPtr arg = parseScriptArgument(level + 1);
      (isSup ? sup : sub) = arg;
    }
    if (!sup && !sub) return nucleus;
    auto list = std::make_shared<HListBox>();
    list->add(nucleus.box);
    const double em = emAt(level);
    const double scriptX = list->width;
    double supShift = 0, subShift = 0;
    // For example, with em 20, a base ascent of 15 and a superscript ascent of 8, the shift is
    // max(8.4, 15 − 4.8) = 10.2. Subscripts drop by at least 0.22 em.
    if (sup) supShift = std::max(em * 0.42, nucleus.box->ascent - sup->ascent * 0.6);
    if (sub) subShift = std::max(em * 0.22, nucleus.box->descent - sub->descent * 0.3 + em * 0.05);
    if (sup && sub) {
      // Keep the two scripts clear of each other.
      const double gapNeeded = em * 0.15;
      // This is the space between the superscript's bottom and the subscript's top; if it is under
      // 0.15 em, only the superscript is raised to make up the difference.
      const double gap = (supShift - sup->descent) - (sub->ascent - subShift);
      if (gap < gapNeeded) supShift += gapNeeded - gap;
    }
    double w = 0;
    // Both scripts start at the base's right edge, one above the other; the list is as wide as the
    // wider script plus 0.05 em.
    auto place = [&](const BoxPtr& b, double shift) {
      auto item = HListBox::Item{b, scriptX, shift};
      list->items.push_back(item);
      list->ascent = std::max(list->ascent, b->ascent + shift);
      list->descent = std::max(list->descent, b->descent - shift);
      w = std::max(w, b->width);
    };
    if (sup) place(sup, supShift);
    if (sub) place(sub, -subShift);
    list->width = scriptX + w + em * 0.05;
    // A scripted operator keeps its class, so \lim_x is still followed by a thin space; every
    // other scripted atom becomes ordinary, even a binary operator or a relation.
    return {list, nucleus.kind == Kind::Op ? Kind::Op : Kind::Ord};
  }

  // Without braces the script is a single nucleus; because digits are grouped, "x^10" raises the
  // whole "10".
  BoxPtr parseScriptArgument(int level) {
    const QChar c = s_[pos_];
    if (c == QLatin1Char('{')) {
      ++pos_;
      BoxPtr b = parseList(level, true);
      expectClose();
      return b;
    }
    if (c == QLatin1Char('^') || c == QLatin1Char('_')) fail(QStringLiteral("a script cannot start with '%1'").arg(c));
    Atom a = parseNucleus(level);
    return a.box;
  }

  void expectClose() {
    if (atEnd() || s_[pos_] != QLatin1Char('}')) fail(QStringLiteral("unbalanced braces: missing '}'"));
    ++pos_;
  }

  BoxPtr parseGroupArgument(int level, const QString& cmd) {
    skipBlanks();
    if (atEnd()) fail(QStringLiteral("%1 needs an argument").arg(cmd));
    if (s_[pos_] == QLatin1Char('{')) {
      ++pos_;
      BoxPtr b = parseList(level, true);
      expectClose();
      return b;
    }
    return parseNucleus(level).box;
  }

  // Returns the text verbatim up to the matching brace, counting nested braces, and leaves pos_
  // just past that brace.
  QString rawGroup(const QString& cmd) {
    skipBlanks();
    if (atEnd() || s_[pos_] != QLatin1Char('{')) fail(QStringLiteral("%1 needs a {group}").arg(cmd));
    ++pos_;
    const qsizetype start = pos_;
    int depth = 1;
    while (pos_ < s_.size()) {
      if (s_[pos_] == QLatin1Char('{')) ++depth;
      if (s_[pos_] == QLatin1Char('}') && --depth == 0) break;
      ++pos_;
    }
    if (depth != 0) fail(QStringLiteral("unbalanced braces: missing '}'"));
    const QString out = s_.mid(start, pos_ - start);
    ++pos_;
    return out;
  }

  // The floor commands become the codes 'L' and 'R' that DelimBox draws; '.' stands for an
  // invisible delimiter.
  QChar readDelimiter() {
    skipBlanks();
    if (atEnd()) fail(QStringLiteral("missing delimiter"));
    const QString cmd = peekCommand();
    if (cmd == QLatin1String("\\lfloor")) {
      pos_ += cmd.size();
      return QLatin1Char('L');
    }
    if (cmd == QLatin1String("\\rfloor")) {
      pos_ += cmd.size();
      return QLatin1Char('R');
    }
    if (cmd == QLatin1String("\\|") || cmd == QLatin1String("\\vert")) {
      pos_ += cmd.size();
      return QLatin1Char('|');
    }
    const QChar c = s_[pos_];
    if (QStringLiteral("()[]|.").contains(c)) {
      ++pos_;
      return c;
    }
    fail(QStringLiteral("unknown delimiter '%1'").arg(c));
  }

  Atom glyph(const QString& text, int level, bool italic, Kind kind) {
    return {std::make_shared<GlyphBox>(text, fontAt(level, italic)), kind};
  }

  Atom parseNucleus(int level) {
    skipBlanks();
    const QChar c = s_[pos_];
    if (c == QLatin1Char('{')) {
      ++pos_;
      BoxPtr b = parseList(level, true);
      expectClose();
      return {b, Kind::Ord};
    }
    if (c == QLatin1Char('\\')) return parseCommand(level);
    ++pos_;
    // Each letter is its own italic glyph, while a run of digits and dots such as "3.14" is one
    // upright glyph.
    if (c.isLetter()) return glyph(QString(c), level, true, Kind::Ord);
    if (c.isDigit() || c == QLatin1Char('.')) {
      // Digits of one number stay together.
      QString num(c);
      while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == QLatin1Char('.'))) num += s_[pos_++];
      return glyph(num, level, false, Kind::Ord);
    }
    switch (c.unicode()) {
      // The hyphen is drawn as the Unicode minus sign and '*' as the asterisk operator, both of
      // class Bin.
      case '-': return glyph(QStringLiteral("\u2212"), level, false, Kind::Bin);
      case '+': return glyph(QStringLiteral("+"), level, false, Kind::Bin);
      case '*': return glyph(QStringLiteral("\u2217"), level, false, Kind::Bin);
      case '/': return glyph(QStringLiteral("/"), level, false, Kind::Ord);
      case '=': case '<': case '>': return glyph(QString(c), level, false, Kind::Rel);
      case '(': case '[': return glyph(QString(c), level, false, Kind::Open);
      case ')': case ']': return glyph(QString(c), level, false, Kind::Close);
      case ',': case ';': return glyph(QString(c), level, false, Kind::Punct);
      case '|': case '!': case '\'': case '?': case ':': case '@': case '%':
        return glyph(QString(c), level, false, Kind::Ord);
      default: break;
    }
    // Any other ASCII character, such as '&' or '~', is rejected; a non-ASCII character is drawn
    // as it stands.
    if (c.unicode() < 128) fail(QStringLiteral("unexpected character '%1'").arg(c));
    return glyph(QString(c), level, false, Kind::Ord);
  }

  Atom parseCommand(int level) {
    const QString cmd = peekCommand();
    pos_ += cmd.size();
    const QString name = cmd.mid(1);
    const double em = emAt(level);
    // Lookups run in order: spacing, Greek, symbols, then the named constructs. So "\," is a
    // space, while "\{" comes from the symbol table.
    if (auto it = spaces().find(name); it != spaces().end()) {
      return {std::make_shared<SpaceBox>(it->second * em), Kind::Ord};
    }
    if (auto it = greek().find(name); it != greek().end()) {
      const bool upper = name[0].isUpper();
      return glyph(it->second, level, !upper, Kind::Ord);
    }
    if (auto it = symbols().find(name); it != symbols().end()) {
      return glyph(it->second.text, level, false, it->second.kind);
    }
    if (name == QLatin1String("frac")) {
      // Both arguments are set one level smaller, capped at 2, while the rule and gaps use the em
      // of the current level.
      const int inner = std::min(level + 1, 2);
      BoxPtr num = parseGroupArgument(inner, cmd);
      BoxPtr den = parseGroupArgument(inner, cmd);
      return {std::make_shared<FracBox>(num, den, em), Kind::Ord};
    }
    if (name == QLatin1String("sqrt")) {
      BoxPtr body = parseGroupArgument(level, cmd);
      return {std::make_shared<SqrtBox>(body, em), Kind::Ord};
    }
    // The group's text is drawn as one upright glyph; only \operatorname gives it the Op class and
    // the spacing that goes with it.
    if (name == QLatin1String("operatorname") || name == QLatin1String("mathrm") ||
        name == QLatin1String("rm") || name == QLatin1String("text")) {
      const QString raw = rawGroup(cmd);
      if (raw.contains(QLatin1Char('\\'))) fail(QStringLiteral("commands inside %1 are not supported").arg(cmd));
      return glyph(raw, level, false, name == QLatin1String("operatorname") ? Kind::Op : Kind::Ord);
    }
    if (name == QLatin1String("mathit")) {
      const QString raw = rawGroup(cmd);
      return glyph(raw, level, true, Kind::Ord);
    }
    if (name == QLatin1String("bmod")) {
      auto list = std::make_shared<HListBox>();
      list->add(std::make_shared<SpaceBox>(em * 5.0 / 18));
      list->add(std::make_shared<GlyphBox>(QStringLiteral("mod"), fontAt(level, false)));
      list->add(std::make_shared<SpaceBox>(em * 5.0 / 18));
      return {list, Kind::Ord};
    }
    if (name == QLatin1String("left")) {
      const QChar open = readDelimiter();
      BoxPtr body = parseList(level, true);
      if (peekCommand() != QLatin1String("\\right")) fail(QStringLiteral("\\left without \\right"));
      // Skips the six characters of "\right", which peekCommand has just matched.
      pos_ += 6;
      const QChar close = readDelimiter();
      // Stretch symmetrically about the maths axis so that the delimiters enclose the body.
      const double axis = em * 0.25;
      // The delimiters extend the same distance above and below the axis, enough to cover the body
      // and at least 0.55 em. For em 20 (axis 5), with body ascent 14 and descent 4: half = max(9,
      // 9, 11) + 1 = 12, giving an ascent of 17 and a descent of 7.
      const double half = std::max({body->ascent - axis, body->descent + axis, em * 0.55}) + em * 0.05;
      auto list = std::make_shared<HListBox>();
      list->add(std::make_shared<DelimBox>(open, axis + half, half - axis, em));
      list->add(body);
      list->add(std::make_shared<DelimBox>(close, axis + half, half - axis, em));
      return {list, Kind::Ord};
    }
    if (name == QLatin1String("right")) fail(QStringLiteral("\\right without \\left"));
    if (name == QLatin1String("lfloor")) return glyph(QStringLiteral("⌊"), level, false, Kind::Open);
    if (name == QLatin1String("rfloor")) return glyph(QStringLiteral("⌋"), level, false, Kind::Close);
    // Named functions are drawn upright with the Op class, so a thin space separates them from an
    // ordinary atom that follows.
    for (const char* fn : {"exp", "log", "ln", "sin", "cos", "tan", "sinh", "cosh", "tanh", "max", "min", "lim", "det"}) {
      if (name == QLatin1String(fn)) return glyph(name, level, false, Kind::Op);
    }
    fail(QStringLiteral("unknown command %1").arg(cmd));
  }
};

}  // namespace mathtext

using mathtext::BoxPtr;

namespace {

// Splits at unescaped dollar signs; math only when their count is even and not zero.
std::vector<std::pair<QString, bool>> splitMath(const QString& line, bool& hasMath) {
  std::vector<qsizetype> dollars;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == QLatin1Char('\\') && i + 1 < line.size() && line[i + 1] == QLatin1Char('$')) {
      ++i;
      continue;
    }
    if (line[i] == QLatin1Char('$')) dollars.push_back(i);
  }
  // For example, "a \$ b $x$" has one unescaped pair and splits into the plain part "a $ b " and
  // the math part "x"; with three unescaped dollars the line has no math.
  hasMath = !dollars.empty() && dollars.size() % 2 == 0;
  std::vector<std::pair<QString, bool>> parts;
  if (!hasMath) {
    parts.emplace_back(line, false);
    return parts;
  }
  qsizetype last = 0;
  for (size_t k = 0; k < dollars.size(); k += 2) {
    QString plain = line.mid(last, dollars[k] - last);
    plain.replace(QLatin1String("\\$"), QLatin1String("$"));
    if (!plain.isEmpty()) parts.emplace_back(plain, false);
    parts.emplace_back(line.mid(dollars[k] + 1, dollars[k + 1] - dollars[k] - 1), true);
    last = dollars[k + 1] + 1;
  }
  QString tail = line.mid(last);
  tail.replace(QLatin1String("\\$"), QLatin1String("$"));
  if (!tail.isEmpty()) parts.emplace_back(tail, false);
  return parts;
}

}  // namespace

bool containsMath(const QString& text) {
  bool has = false;
  // Each line is judged on its own, so a dollar pair split across two lines does not count as
  // math.
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    bool h = false;
    splitMath(line, h);
    has = has || h;
  }
  return has;
}

MathTextLayout::MathTextLayout() = default;

MathTextLayout MathTextLayout::layout(const QString& text, const QFont& font) {
  MathTextLayout out;
  const QFontMetricsF fm(font);
  // Lines are at least 1.2 font heights apart, and further apart when the previous descent plus
  // the new ascent is larger. For a font height of 16, the step is 19.2; with a previous descent
  // of 4 and an ascent of 24, it becomes 28.
  const double lineStep = fm.height() * 1.2;
  double y = 0;
  bool first = true;
  double prevDescent = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    bool hasMath = false;
    auto list = std::make_shared<mathtext::HListBox>();
    for (const auto& [part, isMath] : splitMath(line, hasMath)) {
      if (isMath) {
        mathtext::Parser parser(part, font);
        list->add(parser.parseAll());
      } else {
        list->add(std::make_shared<mathtext::GlyphBox>(part, font));
      }
    }
    // An empty line still gets a glyph box in the font, so it keeps a line's height.
    if (list->items.empty()) list->add(std::make_shared<mathtext::GlyphBox>(QString(), font));
    if (first) {
      // Each row's y is its baseline measured from the top of the block; the first baseline sits
      // at that line's ascent.
      y = list->ascent;
      out.firstAscent_ = y;
      first = false;
    } else {
      y += std::max(lineStep, prevDescent + list->ascent);
    }
    out.rows_.push_back({list, y});
    out.width_ = std::max(out.width_, list->width);
    prevDescent = list->descent;
  }
  // The height runs down to the last line's descent below its baseline.
  out.height_ = y + prevDescent;
  out.lastDescent_ = prevDescent;
  return out;
}

// Rows are aligned within the widest row; saving and restoring keeps the font and pen that the
// boxes set from leaking to the caller.
void MathTextLayout::draw(QPainter& painter, QPointF topLeft, const QColor& color, Qt::Alignment hAlign) const {
  painter.save();
  for (const Row& r : rows_) {
    double x = topLeft.x();
    if (hAlign & Qt::AlignHCenter) x += (width_ - r.box->width) / 2;
    else if (hAlign & Qt::AlignRight) x += width_ - r.box->width;
    r.box->draw(painter, x, topLeft.y() + r.y, color);
  }
  painter.restore();
}

QImage renderMathText(const QString& text, const QFont& font, const QColor& color) {
  const MathTextLayout lay = MathTextLayout::layout(text, font);
  // The size is rounded up, with a one-pixel margin on every side, which is why the layout is
  // drawn at (1, 1); the image is at least 3 by 3.
  QImage img(std::max(1, int(std::ceil(lay.width()))) + 2, std::max(1, int(std::ceil(lay.height()))) + 2,
             QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  lay.draw(p, QPointF(1, 1), color);
  p.end();
  return img;
}

}  // namespace kv
