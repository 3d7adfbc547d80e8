// The language's SOAP commands: the client's (declare a parameter, call, fetch a
// result, ask what happened, authenticate once, set an option) and the two a published
// method uses while it answers a SOAP request (send a fault, ask whether it answers
// one).
#pragma once

void InstallSoapCommands();
