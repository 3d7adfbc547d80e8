// The interface of the SOAP 1.1 test service of the SOAP client's tests, compiled
// with gSOAP's soapcpp2: RPC/encoded, namespace "urn:calc".
//gsoap ns service name: calc
//gsoap ns service namespace: urn:calc
//gsoap ns service location: http://127.0.0.1/calc
//gsoap ns service style: rpc
//gsoap ns service encoding: encoded
int ns__add(int a, int b, int *result);
int ns__echo(char *text, char **result);
int ns__fail(char *text, int *result);
