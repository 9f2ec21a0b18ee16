'''A stand-in for fprintd on a private bus, as a python-dbusmock template: a manager with one
device (or none), the enrolled fingers and the verify outcome given by the parameters, and a
"claimed" property that tells whether the device is held.

Parameters: device (bool, default true), enrolled (list of finger names), result (the final
VerifyStatus result, or "none" for a reader that never answers).
'''
import dbus

BUS_NAME = 'net.reactivated.Fprint'
MAIN_OBJ = '/net/reactivated/Fprint/Manager'
MAIN_IFACE = 'net.reactivated.Fprint.Manager'
SYSTEM_BUS = True

DEVICE = '/net/reactivated/Fprint/Device/0'
DEVICE_IFACE = 'net.reactivated.Fprint.Device'


def load(mock, parameters):
    if parameters.get('device', True):
        mock.AddMethod(MAIN_IFACE, 'GetDefaultDevice', '', 'o',
                       "ret = dbus.ObjectPath('%s')" % DEVICE)
    else:
        mock.AddMethod(MAIN_IFACE, 'GetDefaultDevice', '', 'o',
                       "raise dbus.exceptions.DBusException('No devices available', "
                       "name='net.reactivated.Fprint.Error.NoSuchDevice')")
    enrolled = parameters.get('enrolled', ['right-index-finger'])
    if enrolled:
        list_code = 'ret = %r' % (enrolled,)
    else:
        list_code = ("raise dbus.exceptions.DBusException('No prints', "
                     "name='net.reactivated.Fprint.Error.NoEnrolledPrints')")
    result = parameters.get('result', 'verify-match')
    if result == 'none':
        start_code = ''
    else:
        # A retry first, as a real reader often reports, then the final result.
        start_code = ("self.EmitSignal('%s', 'VerifyStatus', 'sb', ['verify-retry-scan', False]);"
                      "self.EmitSignal('%s', 'VerifyStatus', 'sb', [%r, True])"
                      % (DEVICE_IFACE, DEVICE_IFACE, result))
    mock.AddObject(DEVICE, DEVICE_IFACE, {'claimed': dbus.Boolean(False)}, [
        ('ListEnrolledFingers', 's', 'as', list_code),
        ('Claim', 's', '', "self.Set('%s', 'claimed', dbus.Boolean(True))" % DEVICE_IFACE),
        ('Release', '', '', "self.Set('%s', 'claimed', dbus.Boolean(False))" % DEVICE_IFACE),
        ('VerifyStart', 's', '', start_code),
        ('VerifyStop', '', '', ''),
    ])
