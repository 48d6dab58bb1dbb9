#pragma once

// Every table of the schema: row values, companions and table descriptions.

#include "data/tables/curriculum_tables.h"
#include "data/tables/gradebook_tables.h"
#include "data/tables/group_tables.h"
#include "data/tables/points_tables.h"
#include "data/tables/rubric_tables.h"
#include "data/tables/system_tables.h"
