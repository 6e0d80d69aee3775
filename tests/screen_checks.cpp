/*
 * Runs automated checks on Qt widget trees and reports each finding as a line of text, so an empty
 * list means a pass. The contrast check renders the window to an image, lets collect() predict
 * where each text or icon was painted, and compares the pixel colours found there. The
 * accessibility check walks Qt's accessible tree, while the layout checks compare font metrics and
 * widget geometry without needing pixels. Contrast and layout look only at the topmost open modal
 * when there is one; accessibility covers the whole root. walkScreen() ties contrast and
 * accessibility together over theme variants, and the window has to be shown and settled before
 * its geometry and pixels mean anything.
 */
#include "screen_checks.h"

#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/snackbar_host.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Below this an icon is taken for its background: antialiased edges of a visible icon reach far
// more, an icon tinted with the background's colour stays at 1.
constexpr double kInvisibleIcon = 1.25;

QString describe(const QWidget *widget) {
  QString text = widget->metaObject()->className();
  if (!widget->objectName().isEmpty())
    text += " #" + widget->objectName();
  return text;
}

// The colours of `area` in `shot` with how often each occurs.
QHash<QRgb, int> colourCounts(const QImage &shot, QRect area) {
  QHash<QRgb, int> counts;
  // Clipping keeps pixel() inside the image. An area wholly outside becomes empty, so the loops
  // don't run and the empty hash tells itemFault() there is nothing to judge. Alpha is forced to
  // opaque when counting, so pixels differing only in alpha share one entry.
  area &= shot.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      ++counts[shot.pixel(x, y) | 0xFF000000];
  return counts;
}

// Returns 0 for an empty hash, which reads as black, so callers check for emptiness first. On a
// tie the entry met first wins, and hash order is not fixed.
QRgb mostFrequent(const QHash<QRgb, int> &counts) {
  QRgb best = 0;
  int bestCount = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > bestCount) {
      best = it.key();
      bestCount = it.value();
    }
  return best;
}

struct Measure {
  QColor behind; // the commonest colour of the area
  QColor ink;    // the colour farthest from it that more than a stray pixel has
  double ratio = 1;
};

// Antialiasing blends a glyph's edges; its full colour is the one farthest from the background.
Measure measure(const QHash<QRgb, int> &counts, QColor behind) {
  // Starting from ratio 1 with ink equal to the background means that an area of a single colour
  // comes back as "no contrast" rather than as an error.
  Measure result{behind, behind, 1};
  // With several colours present, one that occurs on a single pixel is ignored as a stray. With
  // 300 white, 40 black and 1 red pixel on white, red is skipped and black becomes the ink. An
  // area of one colour keeps a minimum of 1, so even a one-pixel area is measured.
  const int minimum = counts.size() > 1 ? 2 : 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() < minimum)
      continue;
    const double ratio = contrastRatio(QColor::fromRgb(it.key()), behind);
    if (ratio > result.ratio)
      result = {behind, QColor::fromRgb(it.key()), ratio};
  }
  return result;
}

// WCAG's large text (24 px, or 18.66 px bold) needs 3 : 1, other text 4.5 : 1.
double requiredRatio(const QFont &font) {
  // QFontInfo gives the size of the font actually in use, in pixels, even when the font was set in
  // points. As the size is a whole number, 18.66 becomes 19: bold 18 px needs 4.5, bold 19 px
  // needs 3, and regular text needs 3 only from 24 px.
  const int size = QFontInfo(font).pixelSize();
  return (size >= 24 || (size >= 19 && font.weight() >= QFont::Bold)) ? 3.0 : 4.5;
}

// One painted text or icon to judge. An empty text is what sends itemFault() down the icon branch,
// so a text item must never be added with an empty string.
struct Item {
  const QWidget *widget;
  QRect rect;   // in the widget
  QString text; // empty for an icon
};

// Predicts where the text lands inside `within`, in widget coordinates. The result is clipped to
// `within`, so overlong text doesn't bring in pixels from neighbouring widgets.
QRect textRect(const QWidget &widget, QRect within, int alignment, const QString &text, bool wrap) {
  const QFontMetrics metrics(widget.font());
  return metrics.boundingRect(within, alignment | (wrap ? Qt::TextWordWrap : 0), text) & within;
}

QString plainText(const QLabel &label) {
  if (label.textFormat() == Qt::PlainText ||
      (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text())))
    return label.text();
  // Rich text goes through a document, so tags and entities vanish and only what the reader sees
  // is left.
  QTextDocument document;
  document.setHtml(label.text());
  return document.toPlainText();
}

// Tabs painted by the widget itself, as its accessible items tell them: the name centred in the
// item's place.
void collectPaintedTabs(const QWidget &widget, std::vector<Item> &items) {
  QAccessibleInterface *self =
      QAccessible::queryAccessibleInterface(const_cast<QWidget *>(&widget));
  if (!self)
    return;
  for (int i = 0; i < self->childCount(); ++i) {
    QAccessibleInterface *item = self->child(i);
    // An item with an object behind it is a real QObject and not just painted, so it is left out
    // here.
    if (!item || item->object() || item->role() != QAccessible::PageTab)
      continue;
    // Accessible rectangles are in screen coordinates, while an Item's are in the widget's.
    const QRect place(widget.mapFromGlobal(item->rect().topLeft()), item->rect().size());
    const QString name = item->text(QAccessible::Name);
    items.push_back({&widget, textRect(widget, place, Qt::AlignCenter, name, false), name});
  }
}

// Adds what this one widget paints, not what its children paint; contrastFaults() calls it for
// each widget in turn. Each recognised type returns from its own branch, so the order of the casts
// decides how a widget is read.
void collect(const QWidget &widget, std::vector<Item> &items) {
  collectPaintedTabs(widget, items);
  if (const auto *label = qobject_cast<const QLabel *>(&widget)) {
    const QRect area = label->contentsRect().marginsRemoved(
        QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
    // A pixmap takes precedence over text. It is placed by its device-independent size, since a 48
    // px pixmap at ratio 2 covers only 24 px of the label.
    if (!label->pixmap().isNull()) {
      QRect icon(QPoint(), label->pixmap().deviceIndependentSize().toSize());
      icon = QStyle::alignedRect(label->layoutDirection(), label->alignment(), icon.size(), area);
      items.push_back({label, icon & area, {}});
    } else if (const QString text = plainText(*label); !text.trimmed().isEmpty()) {
      items.push_back(
          {label, textRect(*label, area, int(label->alignment()), text, label->wordWrap()), text});
    }
    return;
  }
  if (const auto *tabs = qobject_cast<const QTabBar *>(&widget)) {
    for (int i = 0; i < tabs->count(); ++i)
      items.push_back({tabs,
                       textRect(*tabs, tabs->tabRect(i), Qt::AlignCenter, tabs->tabText(i), false),
                       tabs->tabText(i)});
    return;
  }
  if (const auto *edit = qobject_cast<const QLineEdit *>(&widget)) {
    const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    // In other echo modes the field doesn't simply paint its text, so there would be nothing to
    // match the string against.
    if (text.isEmpty() || edit->echoMode() != QLineEdit::Normal)
      return;
    // The band is one text line high, centred vertically and 2 px in from the sides, which keeps
    // most of the frame's colours out of the count. In a field 32 px high with a 16 px line it
    // covers y 8 to 23.
    const int band = QFontMetrics(edit->font()).height();
    items.push_back({edit, QRect(2, (edit->height() - band) / 2, edit->width() - 4, band), text});
    return;
  }
  if (const auto *button = qobject_cast<const QAbstractButton *>(&widget)) {
    const auto *tool = qobject_cast<const QToolButton *>(button);
    // Qt's clear button fades out while its field is empty.
    const auto *field = qobject_cast<const QLineEdit *>(button->parentWidget());
    if (tool && tool->defaultAction() &&
        tool->defaultAction()->objectName() == "_q_qlineeditclearaction" && field &&
        field->text().isEmpty())
      return;
    const bool showsText = !tool || tool->toolButtonStyle() != Qt::ToolButtonIconOnly;
    // A button with both text and icon is judged by its text alone; the icon is measured only when
    // no text is shown.
    if (showsText && !button->text().trimmed().isEmpty()) {
      QRect area = button->rect();
      if (button->inherits("QCheckBox") || button->inherits("QRadioButton")) {
        // The contents rectangle leaves out the indicator, whose colours could otherwise pass for
        // the text's ink.
        QStyleOptionButton option;
        option.initFrom(button);
        area = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
      }
      // Qt keeps a style sheet's text-align to itself; a left-aligned row says so in its sheet.
      const int alignment = button->styleSheet().contains("text-align: left")
                                ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                : int(Qt::AlignCenter);
      items.push_back(
          {button, textRect(*button, area, alignment, button->text(), false), button->text()});
    } else if (!button->icon().isNull()) {
      items.push_back({button,
                       QStyle::alignedRect(button->layoutDirection(), Qt::AlignCenter,
                                           button->iconSize(), button->rect()),
                       {}});
    }
  }
}

// The widgets a user sees: those of the topmost open modal when one is open.
const QWidget &checkedRoot(QWidget &root) {
  // Children are listed in stacking order, so the last visible overlay is the one on top. Without
  // a visible overlay the root itself is checked. isVisible() needs the window to be shown
  // already.
  const QWidget *top = &root;
  for (const QWidget *overlay : root.findChildren<ModalOverlay *>(Qt::FindDirectChildrenOnly))
    if (overlay->isVisible())
      top = overlay;
  return *top;
}

// Returns a description of the fault, or an empty string when the item passes or has no pixels to
// judge. `inShot` is in image pixels. Text is measured against the commonest colour in its own
// area, but an icon may fill its area, so its background is read from around it.
QString itemFault(const Item &item, QRect inShot, const QImage &shot) {
  const QHash<QRgb, int> inside = colourCounts(shot, inShot);
  if (inside.isEmpty())
    return {};
  if (item.text.isEmpty()) {
    const QRect ring = inShot.adjusted(-2, -2, 2, 2);
    // The ring just outside the icon: what it is drawn on.
    QHash<QRgb, int> around = colourCounts(shot, ring);
    // Takes the icon's own pixels off the larger area's counts, leaving only the 2 px border. A 32
    // x 32 icon gives 36 x 36 = 1296 pixels, less 1024, so 272 remain. Colours that drop to zero
    // are erased so that mostFrequent() can't pick them. Nothing remains when the icon covers the
    // whole image.
    for (auto it = inside.cbegin(); it != inside.cend(); ++it)
      if (auto found = around.find(it.key());
          found != around.end() && (found.value() -= it.value()) <= 0)
        around.erase(found);
    if (around.isEmpty())
      return {};
    const Measure icon = measure(inside, QColor::fromRgb(mostFrequent(around)));
    if (icon.ratio >= kInvisibleIcon)
      return {};
    return QString("icon of %1 has its background's colour %2")
        .arg(describe(item.widget), icon.behind.name());
  }
  const Measure text = measure(inside, QColor::fromRgb(mostFrequent(inside)));
  const double required = requiredRatio(item.widget->font());
  if (text.ratio >= required)
    return {};
  return QString("\"%1\" of %2: %3 on %4 contrasts %5 : 1, needs %6")
      .arg(item.text.left(40), describe(item.widget), text.ink.name(), text.behind.name())
      .arg(text.ratio, 0, 'f', 2)
      .arg(required);
}

QString describe(QAccessibleInterface *item) {
  QString text = QString("role %1").arg(int(item->role()));
  if (const QObject *object = item->object())
    text += QString(" of %1 #%2").arg(object->metaObject()->className(), object->objectName());
  return text;
}

// True when the item offers press or toggle as an accessible action, which is how assistive tools
// would operate it.
bool pressable(QAccessibleInterface *item) {
  const QAccessibleActionInterface *actions = item->actionInterface();
  if (!actions)
    return false;
  const QStringList names = actions->actionNames();
  return names.contains(QAccessibleActionInterface::pressAction()) ||
         names.contains(QAccessibleActionInterface::toggleAction());
}

// Looks for one named, pressable item in the subtree, so a clickable container passes when a child
// inside it does the job. The depth limit keeps the search near the widget.
bool anyPressable(QAccessibleInterface *item, int depth = 0) {
  if (!item || depth > 8)
    return false;
  if (pressable(item) && !item->text(QAccessible::Name).trimmed().isEmpty())
    return true;
  for (int i = 0; i < item->childCount(); ++i)
    if (anyPressable(item->child(i), depth + 1))
      return true;
  return false;
}

// Visits the tree depth first and adds a fault for each nameless item that can be focused or
// pressed. An invisible item ends its branch, so what it holds isn't judged. The depth limit of 64
// bounds the recursion.
void walkTree(QAccessibleInterface *item, QStringList &faults, int depth) {
  if (!item || depth > 64 || item->state().invisible)
    return;
  if ((item->state().focusable || pressable(item)) &&
      item->text(QAccessible::Name).trimmed().isEmpty())
    faults << describe(item) + " can be focused or pressed but has no name";
  for (int i = 0; i < item->childCount(); ++i)
    walkTree(item->child(i), faults, depth + 1);
}

// --- Layout -------------------------------------------------------------------------------------

// Scaled sizes round to whole pixels either way.
constexpr int kSlack = 1;
const QChar kEllipsis(0x2026);

// The innermost scroll area whose content holds `widget` below `root`; null when none does.
const QAbstractScrollArea *scrolledBy(const QWidget *widget, const QWidget *root) {
  // Climbs until a parent turns out to be a scroll area's viewport. Comparing with viewport()
  // matters because scroll bars also live inside the area but do not scroll with its content.
  // Stopping at `root` ignores areas that enclose the root itself.
  for (const QWidget *inner = widget; inner && inner != root; inner = inner->parentWidget()) {
    const QWidget *viewport = inner->parentWidget();
    const auto *area =
        viewport ? qobject_cast<const QAbstractScrollArea *>(viewport->parentWidget()) : nullptr;
    if (area && area->viewport() == viewport)
      return area;
  }
  return nullptr;
}

// Decides what takes part in the layout checks. Labels count only when they show something, so
// empty spacers raise no overlaps.
bool isControl(const QWidget &widget) {
  if (const auto *label = qobject_cast<const QLabel *>(&widget))
    return !label->pixmap().isNull() || !plainText(*label).trimmed().isEmpty();
  return qobject_cast<const QAbstractButton *>(&widget) ||
         qobject_cast<const QLineEdit *>(&widget) || qobject_cast<const QComboBox *>(&widget) ||
         qobject_cast<const QAbstractSpinBox *>(&widget) ||
         qobject_cast<const QAbstractSlider *>(&widget);
}

// A text cut short with "…": the widget's tooltip or name holds more, or the text fills its room
// to within two characters (as elision leaves it).
bool looksElided(const QWidget &widget, const QString &shown, int shownWidth, int room) {
  const qsizetype at = shown.indexOf(kEllipsis);
  if (at < 0)
    return false;
  // With "Long na…" shown and a tooltip "Long name", the part before the ellipsis starts the
  // longer text, so it was cut. "Loading…" with the same tooltip is no proof, and the width
  // decides: at 7 px per average character and 100 px of room, 86 px or more counts as elided.
  const QString before = shown.left(at);
  for (const QString &full :
       {widget.toolTip(), widget.accessibleName(), widget.accessibleDescription()})
    if (full != shown && full.size() > before.size() && full.startsWith(before))
      return true;
  return shownWidth >= room - 2 * QFontMetrics(widget.font()).averageCharWidth();
}

QString cutText(const QWidget &widget, const QString &text, QSize need, QSize room) {
  return QString("\"%1\" of %2 needs %3 x %4 px, has %5 x %6")
      .arg(text.left(40), describe(&widget))
      .arg(need.width())
      .arg(need.height())
      .arg(room.width())
      .arg(room.height());
}

QString elidedText(const QWidget &widget, const QString &text) {
  return QString("\"%1\" of %2 is elided").arg(text.left(40), describe(&widget));
}

// Compares the size the text needs with the room inside the label's margins. Elision is tested
// before size because an elided text fits its room and would otherwise pass.
QString labelFault(const QLabel &label) {
  if (!label.pixmap().isNull())
    return {};
  QString text = plainText(label);
  // Plain text that differs from the raw text means markup was converted, so the label has to be
  // measured as a document.
  const bool rich = text != label.text();
  // A label with a buddy shows its mnemonic as an underline, not as "&".
  if (label.buddy() && !rich)
    text.replace("&&", QString(QChar(0x1))).remove('&').replace(QChar(0x1), "&");
  if (text.trimmed().isEmpty())
    return {};
  const int margin = label.margin();
  const QRect room = label.contentsRect().marginsRemoved(QMargins(margin, margin, margin, margin));
  const QFontMetrics metrics(label.font());
  QSize need;
  if (rich) { // as the label lays it out
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setDocumentMargin(0);
    document.setHtml(label.text());
    if (label.wordWrap())
      document.setTextWidth(room.width());
    need = QSizeF(label.wordWrap() ? document.size().width() : document.idealWidth(),
                  document.size().height())
               .toSize();
  } else {
    // The height is as good as unlimited (1 << 20), and so is the width unless the label wraps. A
    // wrapping label therefore usually fails by height, and by width only when a piece can't be
    // broken to fit.
    const int flags = label.wordWrap() ? int(Qt::TextWordWrap) : 0;
    need = metrics
               .boundingRect(QRect(0, 0, label.wordWrap() ? room.width() : 1 << 20, 1 << 20), flags,
                             text)
               .size();
  }
  if (looksElided(label, text, need.width(), room.width()))
    return elidedText(label, text);
  // The last line's descent may touch the edge without cutting a glyph.
  if (need.width() > room.width() + kSlack ||
      need.height() > room.height() + metrics.descent() + kSlack)
    return cutText(label, text, need, room.size());
  return {};
}

QString buttonFault(const QAbstractButton &button) {
  const auto *tool = qobject_cast<const QToolButton *>(&button);
  if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
    return {};
  QString text = button.text();
  // Doubled ampersands are parked as a control character while the single mnemonic marks are
  // removed, then restored as one: "Save && &Quit" becomes "Save & Quit". Removing "&" straight
  // away would lose the literal one as well.
  text.replace("&&", QString(QChar(0x1))).remove('&').replace(QChar(0x1), "&");
  if (text.trimmed().isEmpty())
    return {};
  QRect room = button.rect();
  QStyleOptionButton option;
  // initFrom() copies only general widget state, so text and icon are filled in by hand for styles
  // that use them to work out the contents rectangle.
  option.initFrom(&button);
  option.text = button.text();
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  if (qobject_cast<const QPushButton *>(&button))
    room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  else if (qobject_cast<const QCheckBox *>(&button) || qobject_cast<const QRadioButton *>(&button))
    room = button.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &button);
  const QFontMetrics metrics(button.font());
  // Measured from the raw text with the mnemonic flag, so the "&" marks add no width.
  QSize need = metrics.size(Qt::TextShowMnemonic, button.text());
  const bool iconBeside =
      !button.icon().isNull() && (!tool || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon);
  // An icon beside the text takes its own width plus a 4 px gap: 60 px of text with a 16 px icon
  // needs 80 px.
  if (iconBeside && !qobject_cast<const QCheckBox *>(&button) &&
      !qobject_cast<const QRadioButton *>(&button))
    need.rwidth() += button.iconSize().width() + 4;
  if (looksElided(button, text, need.width(), room.width()))
    return elidedText(button, text);
  if (need.width() > room.width() + kSlack ||
      need.height() > room.height() + metrics.descent() + kSlack)
    return cutText(button, text, need, room.size());
  return {};
}

// A header view paints its section titles: each word must fit its section and the wrapped title
// its height, 4 px in from every edge.
void headerFaults(const QHeaderView &header, QStringList &faults) {
  if (!header.model())
    return;
  constexpr int kPadding = 4;
  const QFontMetrics metrics(header.font());
  for (int section = 0; section < header.count(); ++section) {
    if (header.isSectionHidden(section))
      continue;
    const QString title =
        header.model()->headerData(section, header.orientation(), Qt::DisplayRole).toString();
    if (title.trimmed().isEmpty())
      continue;
    const QSize room = header.orientation() == Qt::Horizontal
                           ? QSize(header.sectionSize(section), header.height())
                           : QSize(header.width(), header.sectionSize(section));
    // A section 100 px wide leaves 92 px for its title, so a word of 95 px is a fault. Unlike
    // labels and buttons, no rounding slack is given here.
    const QSize inner = room - QSize(2 * kPadding, 2 * kPadding);
    int longestWord = 0;
    for (const QString &word : title.split(' ', Qt::SkipEmptyParts))
      longestWord = std::max(longestWord, metrics.horizontalAdvance(word));
    // The width needed is that of the longest word, since wrapping can break between words but not
    // inside one. The height comes from wrapping at the inner width, held to at least 1 px for
    // sections narrower than their padding.
    const QSize need(
        longestWord,
        metrics
            .boundingRect(QRect(0, 0, std::max(1, inner.width()), 1 << 20), Qt::TextWordWrap, title)
            .height());
    if (need.width() > inner.width() || need.height() > inner.height())
      faults << cutText(header, title, need, inner);
  }
}

// A control's position for the overlap test. `scrolled` is null for a control outside any scroll
// area, and only controls with the same value are compared.
struct Placed {
  const QWidget *widget;
  QRect inRoot; // the part not cut by what holds it
  const QAbstractScrollArea *scrolled;
};

bool within(QRect inner, QRect outer) {
  return outer.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(inner);
}

// Places `widget`'s body (its contents: margins hold a shadow or a focus ring) in `root`, adding a
// fault when its holders or the window cut it.
Placed place(const QWidget &widget, const QWidget &root, QStringList &faults) {
  const QAbstractScrollArea *scrolled = scrolledBy(&widget, &root);
  const QRect body = widget.contentsRect();
  QRect shown(widget.mapTo(&root, body.topLeft()), body.size());
  // For scrolled content the climb ends at the viewport: being outside it is no fault, because the
  // user can scroll there.
  const QWidget *stop = scrolled ? scrolled->viewport() : &root;
  for (const QWidget *holder = widget.parentWidget(); holder && holder != stop;
       holder = holder->parentWidget()) {
    const QRect area(holder->mapTo(&root, QPoint(0, 0)), holder->size());
    if (!within(shown, area)) {
      faults << QString("%1 is cut by %2").arg(describe(&widget), describe(holder));
      // Narrowing the rectangle after each cut means the next holder is tested only against what
      // still shows, and a hidden part can't count as an overlap. A 100 px body in an 80 px holder
      // goes on as 80 px.
      shown &= area;
    }
  }
  if (!scrolled && !within(shown, root.rect())) {
    faults << QString("%1 reaches outside the window").arg(describe(&widget));
    shown &= root.rect();
  }
  return {&widget, shown, scrolled};
}

// Checks the controls below `top`, with all positions expressed in `root`. Text faults come first,
// then headers, then overlaps, which need the complete list of placed controls.
void layoutFaultsIn(const QWidget &top, const QWidget &root, QStringList &faults) {
  std::vector<Placed> controls;
  for (const QWidget *widget : top.findChildren<QWidget *>()) {
    // findChildren() also descends into child windows such as dialogs; the window comparison keeps
    // those out, as they have their own coordinates.
    if (!widget->isVisibleTo(&root) || !isControl(*widget) || widget->window() != top.window())
      continue;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
      if (QString fault = labelFault(*label); !fault.isEmpty())
        faults << fault;
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
      if (QString fault = buttonFault(*button); !fault.isEmpty())
        faults << fault;
    controls.push_back(place(*widget, root, faults));
  }
  for (const QHeaderView *header : top.findChildren<QHeaderView *>()) {
    if (header->isVisibleTo(&root) && header->window() == top.window())
      headerFaults(*header, faults);
  }
  // Starting j after i reports each pair once. Nested controls, such as a label inside a button,
  // overlap by design and are skipped. An overlap must exceed 1 px in both directions, so edges
  // that touch through rounding pass.
  for (std::size_t i = 0; i < controls.size(); ++i)
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const Placed &a = controls[i];
      const Placed &b = controls[j];
      if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget))
        continue;
      // Content scrolls beneath what floats over its area.
      if (a.scrolled != b.scrolled)
        continue;
      const QRect both = a.inRoot & b.inRoot;
      if (both.width() > kSlack && both.height() > kSlack)
        faults << QString("%1 overlaps %2").arg(describe(a.widget), describe(b.widget));
    }
}

} // namespace

QImage renderScreen(QWidget &root) {
  constexpr int kScale = 2;
  // A 400 x 300 window gives an 800 x 600 image. The device pixel ratio lets the widgets go on
  // painting in logical coordinates while glyphs get twice the pixels, which leaves more fully
  // coloured ink to measure.
  QImage image(root.size() * kScale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(kScale);
  // A new QImage holds undefined pixels, so it is filled before anything is painted over it.
  image.fill(root.palette().color(QPalette::Window));
  root.render(&image);
  return image;
}

// `shot` must show `root` in its present state, because positions come from the live widgets and
// colours from the image.
QStringList contrastFaults(QWidget &root, const QImage &shot) {
  const QImage image = shot.convertToFormat(QImage::Format_RGB32);
  // Taken from the image instead of assumed, so a shot of any scale works: 800 / 400 = 2. The
  // lower bound of 1 avoids dividing by a zero width.
  const double scale = double(image.width()) / std::max(1, root.width());
  const QWidget &top = checkedRoot(root);
  QList<const QWidget *> widgets{&top};
  for (const QWidget *child : top.findChildren<QWidget *>())
    widgets << child;
  QStringList faults;
  for (const QWidget *widget : widgets) {
    // Disabled widgets are left out, as WCAG sets no contrast minimum for inactive controls.
    if (!widget->isVisibleTo(&root) || !widget->isEnabled())
      continue;
    const QRect visible = widget->visibleRegion().boundingRect();
    std::vector<Item> items;
    collect(*widget, items);
    for (const Item &item : items) {
      // A text cut by a scroll area or a modal's edge is judged once scrolled into view.
      const QRect shown = item.rect & widget->rect();
      if (shown.isEmpty() || (shown & visible) != shown)
        continue;
      const QRectF inRoot(widget->mapTo(&root, shown.topLeft()), shown.size());
      // From logical to image pixels: at scale 2, a text at (10, 20) of 50 x 16 is looked up at
      // (20, 40) in 100 x 32.
      const QRect inShot(QRectF(inRoot.topLeft() * scale, inRoot.size() * scale).toRect());
      if (QString fault = itemFault(item, inShot, image); !fault.isEmpty())
        faults << fault;
    }
  }
  return faults;
}

QStringList accessibilityFaults(QWidget &root) {
  QStringList faults;
  walkTree(QAccessible::queryAccessibleInterface(&root), faults, 0);
  // The second pass catches widgets that look clickable but give assistive tools nothing to press.
  // cursor() falls back to the parent's cursor, so WA_SetCursor is required; otherwise the
  // children of a clickable widget would be reported too.
  for (QWidget *widget : root.findChildren<QWidget *>()) {
    if (!widget->isVisibleTo(&root) || !widget->isEnabled() ||
        !widget->testAttribute(Qt::WA_SetCursor) ||
        widget->cursor().shape() != Qt::PointingHandCursor)
      continue;
    if (!anyPressable(QAccessible::queryAccessibleInterface(widget)))
      faults << describe(widget) + " shows a pointing hand but offers no named item to press";
  }
  return faults;
}

namespace {

// Depth-first search for an exact name and role; the first match in tree order is returned, so
// duplicates further on go unnoticed. Null means none was found.
QAccessibleInterface *findIn(QAccessibleInterface *item, const QString &name,
                             QAccessible::Role role, int depth) {
  if (!item || depth > 64)
    return nullptr;
  if (item->role() == role && item->text(QAccessible::Name) == name)
    return item;
  for (int i = 0; i < item->childCount(); ++i)
    if (QAccessibleInterface *found = findIn(item->child(i), name, role, depth + 1))
      return found;
  return nullptr;
}

} // namespace

// The interface returned belongs to Qt's accessibility cache, so callers must not delete it, nor
// keep it beyond the life of its widget.
QAccessibleInterface *findAccessible(QWidget &root, const QString &name, QAccessible::Role role) {
  return findIn(QAccessible::queryAccessibleInterface(&root), name, role, 0);
}

// Scrolls to each control of a sheet in a modal and checks that it can be seen whole. It moves the
// scroll position and leaves it at the last control.
QStringList controlsOutOfReach(QWidget *sheet) {
  // Delivers pending layout requests, so the geometry read below is current.
  QCoreApplication::sendPostedEvents();
  QScrollArea *area = nullptr;
  for (QWidget *up = sheet; up && !area; up = up->parentWidget())
    area = qobject_cast<QScrollArea *>(up);
  const ModalOverlay *modal = ModalOverlay::of(sheet);
  if (!area || !modal)
    return {describe(sheet) + " does not scroll inside a modal"};
  QWidget *window = sheet->window();
  QStringList faults;
  // Stays valid through the loop, because scrolling moves the content and not the viewport.
  const QRect viewport(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
  // The panel's geometry is relative to its parent, so comparing it with window coordinates relies
  // on that parent starting at the window's origin.
  if (!window->rect().contains(modal->panel()->geometry()) ||
      !modal->panel()->geometry().contains(viewport))
    faults << describe(sheet) + "'s scroll area reaches past its modal or the window";
  int controls = 0;
  for (QWidget *control : sheet->findChildren<QWidget *>()) {
    const bool pointing = control->testAttribute(Qt::WA_SetCursor) &&
                          control->cursor().shape() == Qt::PointingHandCursor;
    const bool interactive = qobject_cast<QAbstractButton *>(control) ||
                             qobject_cast<QLineEdit *>(control) ||
                             qobject_cast<QPlainTextEdit *>(control) || pointing;
    if (!interactive || !control->isVisibleTo(sheet))
      continue;
    ++controls;
    area->ensureWidgetVisible(control, 0, 0);
    // Mapped after scrolling, since each call may move the content. A control larger than the
    // viewport can't pass.
    const QRect shown(control->mapTo(window, QPoint(0, 0)), control->size());
    if (!viewport.contains(shown))
      faults << describe(control) + " does not show whole once scrolled to";
    // A capped control is asked only for its cap: with a hint of 40 and a maximum of 32, a height
    // of 32 passes and 30 is a fault.
    const int asked = std::min(control->sizeHint().height(), control->maximumHeight());
    if (control->height() < asked)
      faults << describe(control) +
                    QString(" is %1 high of the %2 it asks for").arg(control->height()).arg(asked);
  }
  // Without this, a sheet whose controls were missing or hidden would pass with nothing checked.
  if (controls == 0)
    faults << describe(sheet) + " has no control";
  return faults;
}

// Checks the window's own content first, then each visible popup and dialog in its own
// coordinates. Only their outer frames are compared with the window, in screen coordinates.
QStringList layoutFaults(QWidget &root) {
  QStringList faults;
  layoutFaultsIn(checkedRoot(root), root, faults);
  const QRect window(root.mapToGlobal(QPoint(0, 0)), root.size());
  // Menus, and dialogs of their own window (a file dialog) that belong to this one.
  for (QWidget *popup : QApplication::topLevelWidgets()) {
    const bool dialog = popup->windowType() == Qt::Dialog && popup->parentWidget() &&
                        popup->parentWidget()->window() == root.window();
    if (!popup->isVisible() || (popup->windowType() != Qt::Popup && !dialog))
      continue;
    if (!within(popup->frameGeometry(), window))
      faults << QString("%1 reaches past the window").arg(describe(popup));
    layoutFaultsIn(*popup, *popup, faults);
  }
  return faults;
}

// processEvents() alone doesn't reliably carry out deleteLater() when no event loop is running, so
// deferred deletions are sent explicitly. Handling events may post new ones, hence several rounds;
// work that needs more than three, or a timer still running, isn't waited for.
void settleScreen() {
  for (int round = 0; round < 3; ++round) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Builds the screen afresh for each variant, in a window that dies at the end of its round. Faults
// are added as non-fatal failures, so one bad variant doesn't hide the others. The light theme is
// applied again at the end.
void walkScreen(const QString &name, const ScreenBuilder &build, QSize size) {
  struct Variant {
    const char *suffix;
    bool builtDark;
    bool switched;
  };
  // The first two variants build the screen in its final theme. The last two build it in the other
  // one and switch while it is shown, which exposes colours that were read once and never
  // refreshed.
  const Variant variants[] = {{"light", false, false},
                              {"dark", true, false},
                              {"light_to_dark", false, true},
                              {"dark_to_light", true, true}};
  for (const Variant &variant : variants) {
    // Under the sanitizers only what they can judge is run: one screen built, shown and switched
    // live. Pixels and names come out the same in either build and are checked in the other.
    if (kSanitizedBuild && !(variant.switched && !variant.builtDark))
      continue;
    SCOPED_TRACE(QString("%1_%2").arg(name, variant.suffix).toStdString());
    (variant.builtDark ? AppTheme::dark() : AppTheme::light()).apply();
    QWidget window;
    window.resize(size);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    new SnackbarHost(&window);
    build(window);
    window.show();
    settleScreen();
    if (variant.switched) {
      (variant.builtDark ? AppTheme::light() : AppTheme::dark()).apply();
      settleScreen();
    }
    if (kSanitizedBuild)
      continue;
    // Rendered after the last settling, so the shot and the widget positions used by
    // contrastFaults() describe the same state.
    const QImage shot = renderScreen(window);
    const QDir folder(QCoreApplication::applicationDirPath() + "/screenshots");
    folder.mkpath(".");
    EXPECT_TRUE(shot.save(folder.filePath(QString("%1_%2.png").arg(name, variant.suffix))));
    for (const QString &fault : contrastFaults(window, shot))
      ADD_FAILURE() << fault.toStdString();
    // The accessible tree is checked in one variant only, the screen built light and never
    // switched.
    if (!variant.switched && !variant.builtDark)
      for (const QString &fault : accessibilityFaults(window))
        ADD_FAILURE() << fault.toStdString();
  }
  AppTheme::light().apply();
}

} // namespace tavrin::test
