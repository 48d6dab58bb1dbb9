#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace brevalo {

// One running copy per data folder. The first copy holds the claim and is told when another copy
// starts (to raise its window); a later copy hands over and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        first,      // this copy runs
        handedOver, // another copy runs and was asked to come to the front
        unguarded,  // the claim could not be made; this copy runs without it
    };

    // `name` is the name of the claim ("Brevalo.Instancia"). Where the platform needs files,
    // `folder` holds the lock file: the data folder, beside the database, so that every copy on one
    // data folder sees the claim, whatever its environment. `socketFolder` holds the socket that
    // raises the window: the user's runtime folder; when empty, a private folder of its own with a
    // name nobody can guess. A later copy finds the socket through the lock file.
    SingleInstance(QString name, QString folder, QString socketFolder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    // Lets go of the claim now, as the destructor would: for a copy that ends without unwinding.
    void release();

Q_SIGNALS:
    // Another copy started and handed over.
    void raiseRequested();

private:
    struct Impl;
    QString m_name;
    QString m_folder;
    QString m_socketFolder;
    std::unique_ptr<Impl> m_impl;
};

} // namespace brevalo
