/*
 * Defines the one generator state and one editor state the program shares.
 */
#include "state.h"

GeneratorState generator_state;
EditorState editor_state;
