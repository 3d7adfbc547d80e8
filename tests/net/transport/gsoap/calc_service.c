/* The SOAP 1.1 service the SOAP client's tests call: it listens on 127.0.0.1 at a
   port the system chooses, writes the port on its standard output, serves the number
   of requests given as its argument and ends. */
#include "soapH.h"
#include "calc.nsmap"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>

int main(int argc, char **argv)
{
    struct soap soap;
    int count = argc > 1 ? atoi(argv[1]) : 1;
    struct sockaddr_in address;
    socklen_t length = sizeof address;
    soap_init(&soap);
    soap.bind_flags = SO_REUSEADDR;
    /* A backstop only: a test that never calls does not leave the service behind. */
    soap.accept_timeout = 120;
    if (!soap_valid_socket(soap_bind(&soap, "127.0.0.1", 0, 8)))
        return 1;
    if (getsockname(soap.master, (struct sockaddr *)&address, &length) != 0)
        return 1;
    printf("%d\n", ntohs(address.sin_port));
    fflush(stdout);
    for (int i = 0; i < count; ++i) {
        if (!soap_valid_socket(soap_accept(&soap)))
            break;
        soap_serve(&soap);
        soap_destroy(&soap);
        soap_end(&soap);
    }
    soap_done(&soap);
    return 0;
}

int ns__add(struct soap *soap, int a, int b, int *result)
{
    (void)soap;
    *result = a + b;
    return SOAP_OK;
}

int ns__echo(struct soap *soap, char *text, char **result)
{
    (void)soap;
    *result = text;
    return SOAP_OK;
}

int ns__fail(struct soap *soap, char *text, int *result)
{
    (void)result;
    return soap_sender_fault(soap, text, NULL);
}
