/* A host of libTN6200.so written in C: registers as a host, reads the model's names and, given a
 * port index and a PRL file, reads that handset's PRL of NAM 1 into the file.
 *
 *   cc c_host.c $(pkg-config --cflags --libs tn6200) -o c_host
 *   ./c_host                      the model's names
 *   ./c_host 0 nam1.prl           the PRL of the handset on COM1 into nam1.prl
 */
#include <tn6200/tn6200.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    int result = 0;
    int stepCount = 0;
    char version[16] = {0};
    static char stepNames[1000];
    static char stepTimes[1000];

    /* Host mode: results go to the result cell, no error window is shown. */
    fnPassPara_Interface(1, &result, version, 0, 0, &stepCount, stepNames, stepTimes, "", "", "", "", "", 0, 0, 0);
    printf("%s %s %s PRL item %d ERI item %d\n", GetModelName_Interface(), GetModelKind_Interface(),
           GetBINVersion_Interface(), GetPRLItemNum_Interface(), GetERIItemNum_Interface());
    if (argc < 3)
        return 0;

    /* Caller mode 2 (no step log), default service programming code, NAM 1, the port index,
     * and the three words of the USB functions. */
    if (PRLReadUSB_Interface(2, "", "", argv[2], 0, (short)atoi(argv[1]), 0, 0, -1) != 1) {
        fprintf(stderr, "PRL read failed\n");
        return 1;
    }
    printf("PRL of NAM 1 written to %s\n", argv[2]);
    return 0;
}
