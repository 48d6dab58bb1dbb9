#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace brevalo {

// One running copy per user. The first copy holds the claim and is told when another copy starts
// (to raise its window); a later copy hands over and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        first,      // this copy runs
        handedOver, // another copy runs and was asked to come to the front
        unguarded,  // the claim could not be made; this copy runs without it
    };

    // `name` is the per-user name of the claim ("Brevalo.Instancia"); `folder` holds the lock
    // file where the platform needs one.
    SingleInstance(QString name, QString folder, QObject* parent = nullptr);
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
    std::unique_ptr<Impl> m_impl;
};

} // namespace brevalo
