#pragma once

// Registers the pictures of the windows. The resources live in a static
// library, so nothing would pull them in otherwise; safe to call often.
void InitUiResources();
