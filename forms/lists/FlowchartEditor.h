#pragma once
#include <cstdint>
void StartFlowchartEditor();
void StopFlowchartEditor();
bool RunFlowchartCommand(int32_t command);
