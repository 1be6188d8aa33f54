#include "printing/certificate_print.h"
#include "shell/globals.h"
#include "shell/procedures.h"

// The reverse side of the certificate NFORM onto the blank, through the print preview.
void PRINT_F1_2() { vexlo::printing::runCertificatePrint(vexlo::printing::kReverseSide, NFORM); }
