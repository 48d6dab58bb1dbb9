/*
 * Supplies the custom input and picture widgets of the student form. Most of them paint themselves
 * from currentTheme() at paint time, so a colour change needs just a repaint. The composite ones
 * wrap a standard Qt control, which keeps the real state: the tile asks its switch, and the notes
 * box asks its plain-text editor and sizes itself from that editor's document. The length limit
 * works as a validator that remembers the last text and selection through the edit's signals,
 * because Qt hands a validator the new text alone.
 */
#include "features/students/student_form/student_form_widgets.h"

#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/symbols.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace brevalo::student_form {

// ---- length limit ---------------------------------------------------------------------------

StoredLengthValidator::StoredLengthValidator(QLineEdit* edit, int maxLength)
    : QValidator(edit), m_edit(edit), m_formatter(maxLength), m_last(edit->text()),
      m_lastSelection(TextSelection::collapsed(int(edit->cursorPosition()))) {
    // The value before an edit is the one last shown: the validator sees only the new text.
    auto remember = [this] {
        // The QPointer is null once the edit is being destroyed, so a late signal reads nothing.
        if (!m_edit)
            return;
        m_last = m_edit->text();
        if (m_edit->hasSelectedText()) {
            const int start = int(m_edit->selectionStart());
            const int end = start + int(m_edit->selectedText().size());
            // The second value of the pair is the caret's side. With "ar" of "Maria" selected from
            // right to left, start is 1, end is 3 and the caret is at 1, so {3, 1} is stored;
            // selected from left to right it is {1, 3}.
            const bool caretAtStart = m_edit->cursorPosition() == start;
            m_lastSelection = caretAtStart ? TextSelection{end, start} : TextSelection{start, end};
        } else {
            m_lastSelection = TextSelection::collapsed(int(m_edit->cursorPosition()));
        }
    };
    // Text, selection and caret each change on their own, so all three signals refresh the
    // remembered state; missing one would give the formatter a wrong starting point for the next
    // edit.
    connect(edit, &QLineEdit::textChanged, this, remember);
    connect(edit, &QLineEdit::selectionChanged, this, remember);
    connect(edit, &QLineEdit::cursorPositionChanged, this, remember);
}

// Rebuilds the edit as a before/after pair and lets the formatter decide. It leaves m_last alone:
// that moves on through the signals once the line edit has taken the text.
QValidator::State StoredLengthValidator::validate(QString& input, int& pos) const {
    const TextEditingValue before{m_last, m_lastSelection, {}};
    const TextEditingValue after{input, TextSelection::collapsed(pos), {}};
    const TextEditingValue shown = m_formatter.formatEditUpdate(before, after);
    // Within the limit nothing is rewritten, so the caret stays where the line edit put it.
    if (shown.text == input)
        return Acceptable;
    // At the limit the edit is refused: the line edit puts the previous text back.
    if (shown == before && input != m_last)
        return Invalid;
    // What is left is a text that had to be shortened, such as a long paste. The cut text and its
    // caret go back through the reference parameters, and the clamp keeps the caret inside the
    // shorter text.
    input = shown.text;
    pos = std::clamp(shown.selection.extentOffset, 0, int(input.size()));
    return Acceptable;
}

void limitStoredLength(QLineEdit* edit, int maxLength) {
    // The edit is the validator's parent, so the validator is deleted together with it.
    edit->setValidator(new StoredLengthValidator(edit, maxLength));
}

// ---- avatar ---------------------------------------------------------------------------------

PhotoAvatar::PhotoAvatar(int radius, QWidget* parent) : QWidget(parent), m_radius(radius) {
    setObjectName(QStringLiteral("student-form-avatar"));
    // The size is fixed to the diameter here, and setBusy relies on that when it places the
    // spinner once.
    setFixedSize(sizeHint());
}

void PhotoAvatar::setBusy(bool busy) {
    // The spinner is created at the first busy state and then reused; setBusy(false) before that
    // creates nothing. With a radius of 60 the widget is 120 wide, so the 40-pixel spinner sits at
    // (40, 40).
    if (busy && m_spinner == nullptr) {
        m_spinner = new Spinner(this);
        m_spinner->setObjectName(QStringLiteral("student-form-avatar-busy"));
        m_spinner->setFixedSize(40, 40);
        m_spinner->move((width() - 40) / 2, (height() - 40) / 2);
        m_spinner->setAccessibleName(QStringLiteral("S'està llegint la foto"));
    }
    if (m_spinner != nullptr)
        m_spinner->setVisible(busy);
}

bool PhotoAvatar::busy() const {
    // isVisible also needs the avatar and its parents to be shown, so this is false while the form
    // is hidden, even after setBusy(true).
    return m_spinner != nullptr && m_spinner->isVisible();
}

QSize PhotoAvatar::sizeHint() const {
    return QSize(2 * m_radius, 2 * m_radius);
}

void PhotoAvatar::setPhoto(const std::optional<QByteArray>& bytes) {
    const QByteArray next = bytes.value_or(QByteArray());
    // Equal bytes are not decoded again, unless the last attempt gave no image; then the same
    // bytes get another try. Empty after empty has nothing to do.
    if (next == m_photoBytes && (next.isEmpty() || !m_photo.isNull()))
        return;
    m_photoBytes = next;
    // fromData gives a null image for bytes it cannot decode, and the null image is what sends
    // paintEvent on to the initials.
    m_photo = next.isEmpty() ? QImage() : QImage::fromData(next);
    update();
}

void PhotoAvatar::setInitials(const QString& initials) {
    if (initials == m_initials)
        return;
    m_initials = initials;
    update();
}

void PhotoAvatar::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2.0 * m_radius, 2.0 * m_radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.scheme.secondaryContainer);
    // The filled circle comes first as the ground for the initials or icon, and it shows through a
    // photo with transparent parts.
    painter.drawEllipse(circle);
    if (!m_photo.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        // Fills the circle, cropping the longer side.
        const QSizeF scaled = QSizeF(m_photo.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // Centres the enlarged photo on the circle. For a circle of 120, a 400×200 photo scales to
        // 240×120 and starts at x = -60, so the clip cuts 60 pixels from each side.
        const QRectF target(circle.center().x() - scaled.width() / 2,
                            circle.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
        painter.drawImage(target, m_photo);
        return;
    }
    if (m_initials.isEmpty()) {
        const QRectF icon(circle.center().x() - 32, circle.center().y() - 32, 64, 64);
        paintSymbol(&painter, QStringLiteral("person"), icon, theme.scheme.onSecondaryContainer);
        return;
    }
    QFont font = theme.text.headlineSmall;
    // The letters grow with the circle: a radius of 40 gives 24 pixels, while a radius of 10 would
    // give 6 and is raised to 12.
    font.setPixelSize(std::max(12, int(m_radius * 0.6)));
    painter.setFont(font);
    painter.setPen(theme.scheme.onSecondaryContainer);
    painter.drawText(circle, Qt::AlignCenter, m_initials);
}

// ---- switch ---------------------------------------------------------------------------------

SwitchToggle::SwitchToggle(QWidget* parent) : QAbstractButton(parent) {
    // Without this QAbstractButton would not flip its checked state on a click, and the paint code
    // reads that state.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    const ColorScheme& s = currentTheme().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    // For the 52×32 widget this leaves a 50×30 track with radius 15. The track is drawn one pixel
    // further in, which leaves room for the two-pixel outline.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor trackFill = on ? s.primary : s.surfaceContainerHighest;
    QColor thumb = on ? s.onPrimary : s.outline;
    // Disabled colours replace both on and off colours, yet the fill keeps two strengths, so the
    // state can still be read.
    if (!enabled) {
        trackFill = withAlpha(s.onSurface, on ? 0.12 : 0.06);
        thumb = withAlpha(s.onSurface, 0.38);
    }
    painter.setPen(on ? Qt::NoPen : QPen(enabled ? s.outline : withAlpha(s.onSurface, 0.12), 2));
    painter.setBrush(trackFill);
    painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    const double thumbRadius = on ? 12 : 8;
    // The thumb sits one radius in from its end of the track: x = 36 when on, x = 16 when off.
    const double cx = on ? track.right() - radius : track.left() + radius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawEllipse(QPointF(cx, track.center().y()), thumbRadius, thumbRadius);
    if (hasFocus()) {
        painter.setPen(QPen(s.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

SwitchTile::SwitchTile(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    const AppTheme& theme = currentTheme();
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("switch-title"));
    titleLabel->setFont(theme.text.bodyLarge);
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    auto* subtitleLabel = new QLabel(subtitle, this);
    subtitleLabel->setObjectName(QStringLiteral("switch-subtitle"));
    subtitleLabel->setFont(theme.text.bodyMedium);
    subtitleLabel->setWordWrap(true);
    setThemeTextColor(subtitleLabel, &ColorScheme::onSurfaceVariant);
    texts->addWidget(subtitleLabel);
    subtitleLabel->setVisible(!subtitle.isEmpty()); // a lone title sits level with the switch
    row->addLayout(texts, 1);
    m_toggle = new SwitchToggle(this);
    m_toggle->setAccessibleName(title);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
}

bool SwitchTile::isChecked() const {
    return m_toggle->isChecked();
}
// Setting the state from code emits toggled when it changes but not clicked, unlike a click on the
// tile.
void SwitchTile::setChecked(bool checked) {
    m_toggle->setChecked(checked);
}

void SwitchTile::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the tile cancels the click, as on a normal button. click() is used instead
    // of setChecked so that listeners hear the same signals as for a click on the switch, which
    // handles its own mouse events and so does not toggle twice.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_toggle->isEnabled())
        m_toggle->click();
    event->accept();
}

// ---- notes ----------------------------------------------------------------------------------

NotesField::NotesField(const QString& label, int minLines, int maxLines, QWidget* parent)
    : QWidget(parent), m_minLines(minLines), m_maxLines(maxLines) {
    const AppTheme& theme = currentTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 6);
    column->setSpacing(2);
    auto* top = new QHBoxLayout();
    top->setSpacing(6);
    m_lock = new QLabel(this);
    m_lock->setFixedSize(16, 16);
    top->addWidget(m_lock);
    m_label = new QLabel(label, this);
    m_label->setFont(theme.text.bodySmall);
    top->addWidget(m_label, 1);
    column->addLayout(top);
    m_editor = new QPlainTextEdit(this);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(theme.text.bodyLarge);
    // Tab moves on to the next field instead of typing a tab into the notes.
    m_editor->setTabChangesFocus(true);
    m_editor->setAccessibleName(label);
    // The editor and its viewport stay unfilled, and the palette below gets a transparent base, so
    // that the rounded box drawn in paintEvent shows through.
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    m_editor->document()->setDocumentMargin(2);
    // Focus lands on the inner editor, while the label, lock and border that react to it belong to
    // this widget; the filter is how it learns of the change.
    m_editor->installEventFilter(this);
    // The keyboard's ring goes around the whole box, as for a one-line field, not around the text.
    m_editor->setProperty("brevaloFocusAround", QVariant::fromValue<QObject*>(this));
    setProperty("brevaloFocusRadius", theme.shapes.inputRadius);
    column->addWidget(m_editor);
    // The document's size changes with typing, pasting and rewrapping at a new width, so the
    // height follows all of them.
    connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    followTheme(this, [this](QWidget*) {
        const ColorScheme& s = currentTheme().scheme;
        // The theme can change while the teacher is typing, so the colour is taken from the
        // current focus; eventFilter handles the focus changes themselves.
        const QColor ink = m_editor->hasFocus() ? s.primary : s.onSurfaceVariant;
        setTextColor(m_label, ink);
        m_lock->setPixmap(symbolIcon(QStringLiteral("lock"), ink, 16).pixmap(16, 16));
        QPalette palette = m_editor->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, s.onSurface);
        m_editor->setPalette(palette);
        update();
    });
    // Gives the field its minimum height before the document reports any change.
    fitHeight();
}

QString NotesField::text() const {
    return m_editor->toPlainText();
}
void NotesField::setText(const QString& text) {
    m_editor->setPlainText(text);
}

// Turns the line count into a fixed editor height. With limits of 3 and 8, an empty text gets 3
// lines, five lines get 5, and twenty get 8 and scroll. minLines must not exceed maxLines, or the
// clamp is undefined.
void NotesField::fitHeight() {
    // The plain-text layout measures its height in lines.
    const int lines = std::clamp(int(m_editor->document()->documentLayout()->documentSize().height()),
                                 m_minLines, m_maxLines);
    const int lineHeight = m_editor->fontMetrics().lineSpacing();
    // With the document margin of 2 and no frame this adds 4 pixels: five lines of 20 pixels give
    // a height of 104.
    const int margins = int(2 * m_editor->document()->documentMargin()) + 2 * m_editor->frameWidth();
    m_editor->setFixedHeight(lines * lineHeight + margins);
}

bool NotesField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const ColorScheme& s = currentTheme().scheme;
        const QColor ink = event->type() == QEvent::FocusIn ? s.primary : s.onSurfaceVariant;
        setTextColor(m_label, ink);
        m_lock->setPixmap(symbolIcon(QStringLiteral("lock"), ink, 16).pixmap(16, 16));
        update();
    }
    // The event is watched, not consumed: the editor still needs it to start or stop its caret.
    return QWidget::eventFilter(watched, event);
}

void NotesField::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_editor->hasFocus();
    const double width = focused ? 2.0 : 1.0;
    painter.setPen(QPen(focused ? theme.scheme.primary : theme.inputBorder, width));
    painter.setBrush(theme.inputFill);
    // A pen is centred on its path, so half its width is kept free on every side: 1 for the
    // focused border of 2, 0.5 for the thin one. Otherwise the edge would be cut off.
    const double inset = width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), theme.shapes.inputRadius,
                            theme.shapes.inputRadius);
}

} // namespace brevalo::student_form
