// The editing model behind the graphical editor.
#pragma once
#include "state.h"
#include <string>
#include <string_view>

// Virtual-key codes the editor understands (Windows values).
constexpr unsigned key_return = 0x0D;
constexpr unsigned key_prior = 0x21;
constexpr unsigned key_next = 0x22;
constexpr unsigned key_end = 0x23;
constexpr unsigned key_home = 0x24;
constexpr unsigned key_left = 0x25;
constexpr unsigned key_up = 0x26;
constexpr unsigned key_right = 0x27;
constexpr unsigned key_down = 0x28;
constexpr unsigned key_0 = 0x30;
constexpr unsigned key_1 = 0x31;
constexpr unsigned key_n = 0x4E;

// Applies one key-down; returns whether the picture must be redrawn.
bool apply_editor_key(GeneratorState& s, EditorState& e, unsigned virtual_key);

// Applies the count field's text; false when refused (show the message below).
bool change_sample_count(GeneratorState& s, EditorState& e, std::string_view field_text);
std::string sample_count_refused_message();

void negate_all_samples(GeneratorState& s);
void reset_editor_view(EditorState& e);
