[NETNAMES]
PANEL=PANEL1
NC=192.168.0.20
[own]
owner=PANEL1
[conn PANEL1]
conn_1=NCU1
[param NCU1]
nck_address=3,LINE=MPI,NAME=/NC
plc_address=2,LINE=MPI,NAME=/PLC
