#pragma once

// The shared views and feedback helpers that many screens use.
#include "core/feedback.h"
#include "core/widgets/card.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/group_views.h"
#include "core/widgets/guide_link.h"
#include "core/widgets/icons.h"
#include "core/widgets/min_tap_target.h"
#include "core/widgets/score_badge.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/term_selector.h"
#include "core/widgets/text_field.h"
#include "core/widgets/weight_choice.h"
