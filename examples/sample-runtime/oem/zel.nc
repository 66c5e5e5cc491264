[GLOBAL]
Plc=NC
NclinkMachineNames=net,NC
NclinkStartupFile=f:\oem\nclink.ini
[TORVEX]
ADDRESS0=3,LINE=MPI,NAME=/NC,SAP=030d
ADDRESS1=2,LINE=MPI,NAME=/PLC,SAP=0202
