// The generic display and editing of values: the bodies of the root type's
// OnDisplay, OnEdit and OnSaveEdit, which every registered type takes unless
// it draws or edits its values in a way of its own.
#pragma once
