// The Decorate area's figure size, figure texts and the page's colour, marker, formula and range
// lists, with their connections.
#include "decorator/widgets/decorate_area.h"

#include <array>
#include <functional>
#include <optional>
#include <tuple>

#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/number_text.h"
#include "common/widgets/list_rule.h"
#include "decorator/decor_draw.h"
#include "decorator/widgets/plot_decorator.h"
#include "plotting/figure/figure.h"

namespace kv {

namespace {

// An empty result means the text is not a whole number. The figure-size steps below take that as
// their cue to stop quietly.
std::optional<long long> wholeNumber(const QString& text) { return pyInt(text); }

// Empty list: appended; items selected: one after each; otherwise at the top.
void insertByRule(QListWidget* list, const std::function<QListWidgetItem*()>& make) {
  if (list->count() == 0) {
    list->addItem(make());
  } else if (!list->selectedItems().isEmpty()) {
    // selectedItems() is taken once, before the loop. Each row is looked up when its item goes in,
    // so a new item that pushes later selected rows down still lands right after each of them.
    // make runs once per insertion.
    for (QListWidgetItem* sel : list->selectedItems()) list->insertItem(list->row(sel) + 1, make());
  } else {
    list->insertItem(0, make());
  }
  // Every item is made editable, old or new, including items that were added without the flag.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setFlags(list->item(i)->flags() | Qt::ItemIsEditable);
}

// Each channel from 0 to 1 is scaled to 0–255 with one decimal. For example, {1, 0.5, 0} gives
// "(255.0-127.5-0.0)".
QString colourText(const std::array<double, 3>& rgb) {
  return QStringLiteral("(%1-%2-%3)")
      .arg(QString::fromStdString(pyFormat("%.1f", rgb[0] * 255)), QString::fromStdString(pyFormat("%.1f", rgb[1] * 255)),
           QString::fromStdString(pyFormat("%.1f", rgb[2] * 255)));
}

}  // namespace

void decorateArea::connectFigure() {
  plotDecorator* p = plotDec;
  using A = decorateArea;
  using P = plotDecorator;
  const connectionRegistry& w = wiring;
  const auto clicked = &QAbstractButton::clicked;
  // The default-preset shortcuts are wired only when the workspace supplied handlers for them.
  if (needs.loadDefBtn) KV_CONNECT(w, p->loadDefShortcut, &QShortcut::activated, this, needs.loadDefBtn);
  if (needs.saveDefBtn) KV_CONNECT(w, p->saveDefShortcut, &QShortcut::activated, this, needs.saveDefBtn);
  // A drag reports the splitter's position; the size taken is the frame's own.
  KV_CONNECT(w, p->mainSplitter, &QSplitter::splitterMoved, this, &A::splitterMoved, p->fW,
             lazyArg{"<width of framePlot>", [p] { return p->framePlot->width(); }}, QStringLiteral("width"));
  // The same applies for the vertical splitter: its drag sets fH from framePlot's height.
  KV_CONNECT(w, p->plotSplitter, &QSplitter::splitterMoved, this, &A::splitterMoved, p->fH,
             lazyArg{"<height of framePlot>", [p] { return p->framePlot->height(); }}, QStringLiteral("height"));

  // Each row pairs a text's checkbox with its line edit and the kind addInfoToAx takes. The
  // checkbox wiring, the text wiring and the first draw below all walk this table.
  const std::array<std::tuple<QCheckBox*, QLineEdit*, const char*>, 5> shows{{{p->xcb, p->xLabel, "x"},
                                                                             {p->ycb, p->yLabel, "y"},
                                                                             {p->titlecb, p->title, "title"},
                                                                             {p->labelcb, p->figLabel, "label"},
                                                                             {p->legendscb, p->legends, "legends"}}};
  // The field is read when the signal fires, not when the connection is made, so the handler gets
  // the field's text as it is then.
  const auto textOf = [](QLineEdit* field) {
    return lazyArg{QStringLiteral("<text of %1>").arg(field->objectName()), [field] { return field->text(); }};
  };
  for (const auto& [box, field, kind] : shows)
    KV_CONNECT(w, box, &QCheckBox::stateChanged, this, &A::addInfoToAx, textOf(field), QString::fromLatin1(kind));
  const std::array<std::pair<QCheckBox*, QWidget*>, 7> sections{{{p->importscb, p->imports},
                                                                 {p->decorationscb, p->decorations},
                                                                 {p->fontscb, p->fonts},
                                                                 {p->sizescb, p->figSizes},
                                                                 {p->labelscb, p->labels},
                                                                 {p->misccb, p->misc},
                                                                 {p->colorscb, p->colorsFrame}}};
  // Each section checkbox shows or hides its frame, and the checkbox state is passed on as the
  // signal's value.
  for (const auto& [box, frame] : sections)
    KV_CONNECT(w, box, &QCheckBox::stateChanged, p, &P::showHideItems, frame, signalValue);
  // Legends are wired apart from the table. Typing passes the new text. An edit of a curve title
  // in rcList also redraws the legend, reading the legends field at that moment.
  KV_CONNECT(w, p->legends, &QLineEdit::textChanged, this, &A::addInfoToAx, signalValue, QStringLiteral("legends"));
  KV_CONNECT(w, p->rcList, &QListWidget::itemChanged, this, &A::addInfoToAx, textOf(p->legends),
             QStringLiteral("legends"));
  // The other four fields redraw their part as they are typed, with the text carried by the
  // signal.
  for (const auto& [box, field, kind] : shows) {
    if (field == p->legends) continue;
    KV_CONNECT(w, field, &QLineEdit::textChanged, this, &A::addInfoToAx, signalValue, QString::fromLatin1(kind));
  }
  KV_CONNECT(w, p->allcb, &QCheckBox::stateChanged, p, &P::showAll, signalValue);
  KV_CONNECT(w, p->clrtext, &QLineEdit::textChanged, this, &A::textColorChanged);
  KV_CONNECT(w, p->chooseColor, clicked, this, &A::openColorDialog);
  // Moving either label coefficient rebuilds the label at its new place.
  for (QSpinBox* box : {p->loc1Coef, p->loc2Coef})
    KV_CONNECT(w, box, &QSpinBox::valueChanged, this, &A::updateLabelLoc);

  // The starting texts are drawn once here, legends first. Each uses its field's current text and
  // honours its checkbox's state.
  for (const char* kind : {"legends", "x", "y", "title", "label"}) {
    const QString k = QString::fromLatin1(kind);
    for (const auto& [box, field, name] : shows)
      if (k == QLatin1String(name)) addInfoToAx(field->text(), k);
  }

  KV_CONNECT(w, p->clrAdd, clicked, this, &A::claddBtn);
  KV_CONNECT(w, p->clrRem, clicked, this, &A::clremBtn);
  KV_CONNECT(w, p->mAdd, clicked, this, &A::maddBtn);
  KV_CONNECT(w, p->mRem, clicked, this, &A::mremBtn);
  // Both formula lists take the same fxyValue text. The range list below takes "min,max", so 0 and
  // 10 give "0,10".
  KV_CONNECT(w, p->fyaddButton, clicked, this, &A::addToList, p->fyList, textOf(p->fxyValue));
  KV_CONNECT(w, p->fxaddButton, clicked, this, &A::addToList, p->fxList, textOf(p->fxyValue));
  KV_CONNECT(w, p->fxremButton, clicked, this, &A::remFromList, p->fxList);
  KV_CONNECT(w, p->fyremButton, clicked, this, &A::remFromList, p->fyList);
  KV_CONNECT(w, p->xraddButton, clicked, this, &A::addToList, p->xrList,
             lazyArg{"<texts of xminValue and xmaxValue joined by \",\">",
                     [p] { return p->xminValue->text() + QLatin1Char(',') + p->xmaxValue->text(); }});
  KV_CONNECT(w, p->xrremButton, clicked, this, &A::remFromList, p->xrList);
  KV_CONNECT(w, p->ratioBox, &QComboBox::currentTextChanged, this, &A::ratioChanged);
}

// ---- figure size ----

void decorateArea::splitterMoved(QSpinBox* box, int size, const QString& kind) {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  box->setValue(size);
  // With keepRatio, the other size follows the aspect fields. A width of 800 with aspect 16:9 sets
  // fH to 800*9/16 = 450, and the cast truncates toward zero.
  if (p->keepRatio->isChecked()) {
    const auto aW = wholeNumber(p->wAspect->text()), aH = wholeNumber(p->hAspect->text());
    if (!aW || !aH) return;
    if (kind == QLatin1String("width")) {
      if (*aW == 0) return;
      p->fH->setValue(
          static_cast<int>(static_cast<double>(size) * static_cast<double>(*aH) / static_cast<double>(*aW)));
      // The plot splitter is then given the new height, so the frame follows the computed size.
      p->splitterValueChanged(p->plotSplitter, p->fH->value(), QStringLiteral("height"));
    } else if (kind == QLatin1String("height")) {
      if (*aH == 0) return;
      p->fW->setValue(
          static_cast<int>(static_cast<double>(size) * static_cast<double>(*aW) / static_cast<double>(*aH)));
      p->splitterValueChanged(p->mainSplitter, p->fW->value(), QStringLiteral("width"));
    }
  } else {
    // Without keepRatio, the aspect fields follow the two sizes; 800 and 600 give "4:3".
    const auto w = wholeNumber(p->fW->cleanText()), h = wholeNumber(p->fH->cleanText());
    // Both zero is skipped because calculate_aspect throws for 0 and 0. A single zero still goes
    // through.
    if (!w || !h || (*w == 0 && *h == 0)) return;
    const QStringList parts = calculate_aspect(*w, *h).split(QLatin1Char(':'));
    p->wAspect->setText(parts[0]);
    p->hAspect->setText(parts[1]);
  }
  p->makeTight();
}

void decorateArea::ratioChanged() {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  const QString text = p->ratioBox->currentText();
  // A text without ":" sets only wAspect and stops. "16:9" sets both fields and then re-runs each
  // size from the frame's current width and height.
  const QStringList parts = text.split(QLatin1Char(':'));
  p->wAspect->setText(parts[0]);
  if (parts.size() < 2) return;
  p->hAspect->setText(parts[1]);
  // Both calls pass the frame's current size. Under keepRatio the width pass sets the height, and
  // the height pass then recomputes the width from the frame's height.
  splitterMoved(p->fW, p->framePlot->width(), QStringLiteral("width"));
  splitterMoved(p->fH, p->framePlot->height(), QStringLiteral("height"));
}

QString decorateArea::calculate_aspect(long long width, long long height) { return decorAspectText(width, height); }

// ---- texts of the figure ----

void decorateArea::removeTexts() {
  plotDecorator* p = plotDec;
  // Every text on axMain is removed, not only the label, so ann is cleared with them.
  for (Text* t : p->axMain->texts()) p->axMain->removeText(t);
  ann = nullptr;
}

void decorateArea::addInfoToAx(const QString& text, const QString& kind) {
  plotDecorator* p = plotDec;
  p->holdDrawsUntilIdle();
  try {
    if (kind == QLatin1String("x")) {
      // An unchecked box clears the axis text, while the field keeps its text for when the box is
      // checked again.
      p->axMain->setXLabel(p->xcb->isChecked() ? text : QString());
    } else if (kind == QLatin1String("y")) {
      p->axMain->setYLabel(p->ycb->isChecked() ? text : QString());
    } else if (kind == QLatin1String("title")) {
      p->axMain->setTitle(p->titlecb->isChecked() ? text : QString());
    } else if (kind == QLatin1String("label")) {
      if (p->labelcb->isChecked()) {
        // The label replaces every text on the axes, not just the previous label.
        removeTexts();
        ann = addLabel(p->axMain, text);
      } else if (ann) {
        p->axMain->removeText(ann);
        ann = nullptr;
      }
    } else if (kind == QLatin1String("legends")) {
      if (p->legendscb->isChecked()) {
        QStringList own;
        // own collects the current lines' labels, which decorLegendTexts combines with the typed
        // legends text.
        for (Line* l : p->axMain->lines()) own << l->label();
        LegendProps props;
        props.fontSize = p->legFont->value();
        props.columns = p->legCols->value();
        props.frameOn = false;
        props.draggable = true;
        p->axMain->legend(decorLegendTexts(text, own), props);
      } else {
        p->axMain->removeLegend();
      }
    }
    p->makeTight();
  } catch (const std::exception&) {
    genLogforException();
  }
}

Text* decorateArea::addLabel(Axes* ax, const QString& text) {
  plotDecorator* p = plotDec;
  const auto [x0, x1] = ax->xlim();
  const auto [y0, y1] = ax->ylim();
  // The position comes from the axes' current limits, so it is fixed in data coordinates at the
  // moment of the call.
  const auto [x, y] = decorLabelPosition(x0, x1, y0, y1, p->loc1Coef->value(), p->loc2Coef->value());
  TextProps props;
  props.fontSize = p->labelFont->value();
  props.bold = p->labelBold->isChecked();
  props.draggable = true;
  return ax->text(x, y, text, props);
}

void decorateArea::updateLabelLoc() {
  plotDecorator* p = plotDec;
  // Nothing happens while the label is off. Otherwise the label is rebuilt rather than moved, and
  // the canvas is redrawn at once.
  if (!p->labelcb->isChecked()) return;
  p->holdDrawsUntilIdle();
  removeTexts();
  ann = addLabel(p->axMain, p->figLabel->text());
  p->mMain->draw();
}

// ---- colour, marker, formula and range lists ----

void decorateArea::openColorDialog() {
  plotDecorator* p = plotDec;
  // A cancelled dialog returns an invalid colour; the last chosen colour then stays and is shown
  // again.
  const QColor c = QColorDialog::getColor(Qt::white, p);
  if (c.isValid()) {
    clrgen_hex = c.name();
    clrgen_rgb = {c.redF(), c.greenF(), c.blueF()};
  }
  p->clrtext->setText(colourText(clrgen_rgb));
  p->clrtext->setStyleSheet(QStringLiteral("color: black; background-color: ") + clrgen_hex);
}

void decorateArea::textColorChanged() {
  plotDecorator* p = plotDec;
  // Text that does not parse as a colour item leaves the style as it is, and a colour that
  // decorColourOf rejects with Error is ignored too.
  const auto parts = decorColourItem(p->clrtext->text());
  if (!parts) return;
  try {
    const auto c = decorColourOf(*parts);
    p->clrtext->setStyleSheet(QStringLiteral("color: black; background-color: ") +
                              QColor::fromRgbF(c[0], c[1], c[2]).name());
  } catch (const Error&) {
  }
}

void decorateArea::claddBtn() {
  plotDecorator* p = plotDec;
  // Each new item shows the field's text on clrgen_hex, the last dialog colour. That colour can
  // differ from the one the text names if the text was typed.
  insertByRule(p->cList, [this, p] {
    auto* item = new QListWidgetItem(p->clrtext->text());
    item->setBackground(QColor(clrgen_hex));
    return item;
  });
}

void decorateArea::clremBtn() { removeByRule(plotDec->cList); }

void decorateArea::maddBtn() {
  plotDecorator* p = plotDec;
  // A marker item joins both combo texts; "o" and "-" give "o_and_-".
  const QString text = p->mcust1->currentText() + QStringLiteral("_and_") + p->mcust2->currentText();
  insertByRule(p->mList, [text] { return new QListWidgetItem(text); });
}

void decorateArea::mremBtn() { removeByRule(plotDec->mList); }

void decorateArea::addToList(QListWidget* list, const QString& text) {
  insertByRule(list, [text] { return new QListWidgetItem(text); });
}

void decorateArea::remFromList(QListWidget* thisList) { removeByRule(thisList); }


}  // namespace kv
