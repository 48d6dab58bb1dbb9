#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

#include <QMenu>

namespace brevalo {

class AppLocalizations;
class MinTapTarget;

// A term as the selector needs it; `course` is the school year of its start day.
struct TermChoice {
    qint64 id = 0;
    QString name;
    int course = 0;
};

// The term's name, followed by " (" and its school year ")" when that is not `currentCourse`.
QString termLabel(const AppLocalizations& l10n, const TermChoice& term, int currentCourse);
// "2n trimestre" shows as "2n T.": every "trimestre", in any case, becomes "T.".
QString termShortName(const QString& name);

// One line of the selector's menu.
struct TermMenuEntry {
    enum class Kind { term, divider, header, closedYear };
    Kind kind = Kind::term;
    QString text;
    qint64 value = 0; // a term's id, or minus the school year of a closed year
    QString accessibleText;
    bool operator==(const TermMenuEntry&) const = default;
};

// The menu for `terms` (in their given order): the plain list when they span one school year,
// else each year newest first, open (header and terms) or closed (one item that opens it).
QList<TermMenuEntry> termMenuEntries(const QList<TermChoice>& terms, std::optional<qint64> selectedTermId,
                                     int currentCourse, const QSet<int>& openedYears);

// The app-bar button that chooses the term a group's pages show ("term-selector"). It keeps the
// school years the user opened in its menu for as long as it lives.
class TermSelectorButton : public QWidget {
    Q_OBJECT
public:
    explicit TermSelectorButton(qint64 groupId, QWidget* parent = nullptr);

    qint64 groupId() const { return m_groupId; }
    void setTerms(const QList<TermChoice>& terms, std::optional<qint64> selectedTermId, int currentCourse);

    // Opens the menu under the face; returns it (also for tests).
    QMenu* openMenu();
    QMenu* menu() const { return m_menu; }
    const QSet<int>& openedYears() const { return m_openedYears; }
    QString faceName() const;
    QString faceYear() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user chose a term; the caller selects it for the group.
    void termChosen(const brevalo::TermChoice& term);

private:
    void choose(qint64 value);
    void refreshFace();

    qint64 m_groupId;
    QList<TermChoice> m_terms;
    std::optional<qint64> m_selected;
    int m_current = 0;
    QSet<int> m_openedYears;
    QWidget* m_face;
    MinTapTarget* m_target;
    QPointer<QMenu> m_menu;
};

} // namespace brevalo
Q_DECLARE_METATYPE(brevalo::TermChoice)
