#include "modes/drivers.h"
#include "signature/assMain.h"

void signatureListing(runContext& context) {
  ass_main(context.conf, context.data, context.tables, context.sampleThreshold);
}
