-- Who may send packages in the name of an organization. The superior pins
-- the signing key of each subordinate organization by its fingerprint: the
-- administrator enters it as the subordinate's administrator reads it out,
-- or the first signed package received for the organization pins its key
-- (SOURCE 'first'); after that a package of the organization signed by any
-- other key is refused. PUBLICKEY is empty for a pin entered by hand.
CREATE TABLE SYS_PACKAGE_SIGNER (
  ORGCODE     varchar(200) PRIMARY KEY,
  FINGERPRINT varchar(30)  NOT NULL,
  PUBLICKEY   varchar(100) NOT NULL DEFAULT '',
  SOURCE      varchar(10)  NOT NULL CHECK (SOURCE IN ('admin', 'first')),
  PINNEDAT    timestamp    NOT NULL DEFAULT localtimestamp(0)
);

-- Whether this installation refuses unsigned packages (one row; off: they
-- are taken and marked unsigned in the received list).
CREATE TABLE SYS_PACKAGE_TRUST (
  ONEROW         integer NOT NULL PRIMARY KEY DEFAULT 1 CHECK (ONEROW = 1),
  REQUIRESIGNED  boolean NOT NULL DEFAULT false
);
INSERT INTO SYS_PACKAGE_TRUST (ONEROW, REQUIRESIGNED) VALUES (1, false);

-- The signer of each received package as the receiver found it: the
-- fingerprint (empty: unsigned) and the trust state shown in the list.
ALTER TABLE SYS_DATARECEIVE_INFO ADD COLUMN SIGNER varchar(30) NOT NULL DEFAULT '';
ALTER TABLE SYS_DATARECEIVE_INFO ADD COLUMN SIGNSTATE varchar(20) NOT NULL DEFAULT '';
