#pragma once

#include "formats/backup/backup_archive.h"

namespace brevalo {

// A backup's photos as they will be stored: each checked and shrunk as a picked photo is (see
// storableStudentPhoto); those that are no image go, counted with the unreadable ones. Spreads
// the decoding over the thread pool and waits for it.
void keepStorablePhotos(BackupPhotos& photos);

} // namespace brevalo
