#pragma once

// The shared views and feedback helpers that many screens use.
#include "ui/feedback.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/group_views.h"
#include "ui/widgets/guide_link.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/min_tap_target.h"
#include "ui/widgets/score_badge.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/term_selector.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/weight_choice.h"
