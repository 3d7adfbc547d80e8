#include "forms/lists/FlowchartEditor.h"
void StartFlowchartEditor() {}
void StopFlowchartEditor() {}
bool RunFlowchartCommand(int32_t) { return false; }
