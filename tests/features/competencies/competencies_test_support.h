/*
 * Gives the competency tests a common starting state: SetUp() seeds a group with two terms, and
 * place() shows a page in the host window, ready to be searched and clicked. The seeding helpers
 * write straight through GradebookRepository and return ids that feed one another: competency() to
 * criterion(), a term id to block(), and block() to activity(). stored() reads the group's
 * competencies back from the database, so a test can check what was saved apart from what is
 * displayed.
 */
#pragma once

#include "data/repositories/competency_queries.h"
#include "data/repositories/gradebook_repository.h"
#include "support/input.h"
#include "support/page_fixture.h"
#include "support/qstring_printer.h"
#include "support/seed.h"
#include "support/wait.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace brevalo::test {

// A group with one term of this school year, a host window with its snack messenger, and ways to
// find what is on screen and to answer questions.
class CompetenciesFixture : public PageFixture {
protected:
    void SetUp() override {
        setUpHost(QSize(820, 900));
        groupId = seedGroupWithoutTerms({.subject = QStringLiteral("Català")});
        termId = seed::term(f.db(), QStringLiteral("1r trimestre"), QStringLiteral("2026-09-10"),
                            QStringLiteral("2026-12-20"));
        otherTermId = seed::term(f.db(), QStringLiteral("2n trimestre"), QStringLiteral("2027-01-08"),
                                 QStringLiteral("2027-03-26"));
    }
    void TearDown() override {
        // A dialog left open by one test could be found by name in the next. deleteLater() only
        // queues the deletion, so the pointers in this list stay valid during the loop;
        // deliverPosted() has to come after it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                w->deleteLater();
        deliverPosted();
    }
    void place(QWidget* page) {
        host.layout()->addWidget(page);
        host.show();
        QApplication::setActiveWindow(&host);
    }

    qint64 competency(const QString& code, const QString& description = {}) {
        // Inside a member function [=] would capture this rather than groupId, so the id is copied
        // to a local first.
        const qint64 g = groupId;
        return write([=](Db& db) { return GradebookRepository::addCompetency(db, code, description, g); });
    }
    qint64 criterion(qint64 competencyId, const QString& code, const QString& text = QStringLiteral("Text")) {
        return write([=](Db& db) { return GradebookRepository::addCriterion(db, code, competencyId, text); });
    }
    qint64 block(qint64 term) {
        const qint64 g = groupId;
        return write([=](Db& db) {
            return GradebookRepository::addCategory(db, g, term, QStringLiteral("Exàmens"), 50,
                                                    CategoryKind::standard);
        });
    }
    qint64 activity(qint64 blockId, const QString& name = QStringLiteral("Prova")) {
        return write([=](Db& db) {
            return GradebookRepository::addActivity(db, blockId, name, QStringLiteral("2026-10-01"), 10, 1,
                                                    ActivityType::numeric, std::nullopt, QString());
        });
    }
    QList<Competency> stored() {
        const qint64 g = groupId;
        return await(f.db().run([=](Db& db) { return GradebookRepository::getCompetencies(db, g); }));
    }

    // Reads the message before clicking, since the click can close the dialog and take its label
    // with it. With no dialog the marker text makes the caller's comparison fail readably instead
    // of dereferencing null.
    static QString answer(bool confirm) {
        QWidget* dialog = waitTopLevel(QStringLiteral("confirm-dialog"));
        if (!dialog)
            return QStringLiteral("<no question>");
        const QString message = dialog->findChild<QLabel*>(QStringLiteral("confirm-message"))->text();
        click(dialog->findChild<QPushButton*>(confirm ? QStringLiteral("confirm-ok")
                                                      : QStringLiteral("confirm-cancel")));
        return message;
    }

    qint64 groupId = 0;
    qint64 termId = 0;
    qint64 otherTermId = 0;
};

} // namespace brevalo::test
