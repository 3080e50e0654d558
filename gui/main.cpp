#include "gui/app.h"

wxIMPLEMENT_APP(zeth::wxYamahaAxkDelvaneApp);
