#include "features/competencies/curriculum_stage_selector.h"

#include "features/competencies/curriculum_stage.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace brevalo {

namespace {

// One segment of the stage choice; the outer ends are rounded.
class Segment : public QAbstractButton {
public:
    enum class Place { first, middle, last };
    Segment(const QString& text, Place place, QWidget* parent) : QAbstractButton(parent), m_place(place) {
        setText(text);
        setCheckable(true);
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(text);
        setMinimumHeight(48);
        setFont(currentTheme().text.labelLarge);
    }
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(text()) + 40, 48); }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = r.height() / 2;
        QPainterPath path;
        if (m_place == Place::middle) {
            path.addRect(r);
        } else {
            // Round one end by drawing a rounded rect and squaring the other side.
            path.addRoundedRect(r, radius, radius);
            QPainterPath square;
            square.addRect(m_place == Place::first ? r.adjusted(r.width() / 2, 0, 0, 0)
                                                   : r.adjusted(0, 0, -r.width() / 2, 0));
            path = path.united(square);
        }
        if (isChecked())
            p.fillPath(path, s.secondaryContainer);
        else if (underMouse())
            p.fillPath(path, withAlpha(s.onSurface, 0.06));
        p.setPen(QPen(s.outline, 1));
        p.drawPath(path);
        if (hasFocus()) {
            p.setPen(QPen(s.primary, 2));
            p.drawPath(path);
        }
        p.setPen(isChecked() ? s.onSecondaryContainer : s.onSurface);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
            update();
        return QAbstractButton::event(e);
    }

private:
    static QColor withAlpha(QColor c, double a) {
        c.setAlphaF(a);
        return c;
    }
    Place m_place;
};

} // namespace

CurriculumStageSelector::CurriculumStageSelector(CurriculumStage stage, QWidget* parent)
    : QWidget(parent), m_stage(stage) {
    setObjectName(QStringLiteral("stage-selector"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto stages = enumValues<CurriculumStage>();
    for (size_t i = 0; i < stages.size(); ++i) {
        const CurriculumStage s = stages[i];
        const auto place = i == 0 ? Segment::Place::first
                                  : (i + 1 == stages.size() ? Segment::Place::last : Segment::Place::middle);
        auto* segment = new Segment(curriculumStageLabel(s), place, this);
        segment->setObjectName(QStringLiteral("stage-") + enumName(s));
        connect(segment, &QAbstractButton::clicked, this, [this, s] {
            setStage(s);
            Q_EMIT stageChosen(s);
        });
        row->addWidget(segment, 1);
        m_segments << segment;
    }
    setStage(stage);
}

void CurriculumStageSelector::setStage(CurriculumStage stage) {
    m_stage = stage;
    const auto stages = enumValues<CurriculumStage>();
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setChecked(stages[size_t(i)] == stage);
}

} // namespace brevalo
