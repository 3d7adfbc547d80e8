/* What the C plug-in of the gateway tests read back from the host. */
#ifndef SEVENQ_TEST_OUTSIDE_PLUGIN_H
#define SEVENQ_TEST_OUTSIDE_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Holds plain C types so the C plug-in and the C++ test read the same layout; values are copied
   from the block after each call. */
struct OutsideAnswers {
    int16_t unservedError;
    uint8_t unservedRealForm;
    int unservedUntouched;
    int16_t handleError;
    int16_t freedHandleError;
    int32_t handleSize;
    double realBack;
    int16_t badHandleError;
    int16_t badTableError;
    uint32_t bufferId;
    int16_t bufferError;
    int32_t bufferFirst;
    int16_t retiredError;
    int16_t compressError;
    int32_t compressedLength;
    int16_t expandError;
    int32_t expandedLength;
    int roundTripSame;
    int16_t ownBufferError;
    int16_t tooLongError;
};

/* Fills every member; out must not be null, and selectors 5 and 12 need their test services
   registered first. */
void OutsidePluginRun(struct OutsideAnswers* out);

#ifdef __cplusplus
}
#endif

#endif
