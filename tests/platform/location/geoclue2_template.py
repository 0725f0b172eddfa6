'''A stand-in for GeoClue2 on a test bus: its manager hands out one client, whose Start answers
as the parameter "mode" says: "allow" reports the position given by "latitude" and "longitude",
"deny" refuses access, "silent" never reports anything.'''

import dbus
from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = False

CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'
CLIENT = '/org/freedesktop/GeoClue2/Client/1'
LOCATION = '/org/freedesktop/GeoClue2/Client/1/Location/1'


def load(mock, parameters):
    mode = parameters.get('mode', 'allow')
    latitude = float(parameters.get('latitude', 59.91372))
    longitude = float(parameters.get('longitude', 10.75225))

    def start(client):
        if mode == 'deny':
            raise dbus.exceptions.DBusException('Quillmere is not allowed to see the location',
                                                name='org.freedesktop.DBus.Error.AccessDenied')
        if mode == 'allow':
            if LOCATION not in mockobject.objects:
                client.AddObject(LOCATION, LOCATION_IFACE,
                                 {'Latitude': dbus.Double(latitude), 'Longitude': dbus.Double(longitude),
                                  'Accuracy': dbus.Double(5000.0)}, [])
            client.EmitSignal(CLIENT_IFACE, 'LocationUpdated', 'oo',
                              [dbus.ObjectPath('/'), dbus.ObjectPath(LOCATION)])

    def get_client(manager):
        if CLIENT not in mockobject.objects:
            manager.AddObject(CLIENT, CLIENT_IFACE,
                              {'DesktopId': '', 'RequestedAccuracyLevel': dbus.UInt32(0),
                               'Location': dbus.ObjectPath('/')},
                              [('Start', '', '', start), ('Stop', '', '', '')])
        return dbus.ObjectPath(CLIENT)

    mock.AddMethod(MAIN_IFACE, 'GetClient', '', 'o', get_client)
    mock.AddMethod(MAIN_IFACE, 'DeleteClient', 'o', '', '')
