#include "data/sync/sync_merge_result.h"

namespace brevalo {

QString syncNoticeName(SyncNotice kind) {
    switch (kind) {
    case SyncNotice::rubricKept:
        return QStringLiteral("rubricKept");
    case SyncNotice::termKept:
        return QStringLiteral("termKept");
    case SyncNotice::dailyBlockConverted:
        return QStringLiteral("dailyBlockConverted");
    case SyncNotice::clockAhead:
        return QStringLiteral("clockAhead");
    case SyncNotice::brokenStateReplaced:
        return QStringLiteral("brokenStateReplaced");
    case SyncNotice::dataSkipped:
        break;
    }
    return QStringLiteral("dataSkipped");
}

void SyncMergeResult::notice(SyncNotice kind, const QString& text) {
    messages << text;
    for (auto& [k, list] : notices)
        if (k == kind) {
            list << text;
            return;
        }
    notices.append({kind, QStringList{text}});
}

QStringList SyncMergeResult::noticesOf(SyncNotice kind) const {
    for (const auto& [k, list] : notices)
        if (k == kind)
            return list;
    return {};
}

} // namespace brevalo
