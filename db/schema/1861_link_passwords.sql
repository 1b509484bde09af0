-- The archive password a superior and a subordinate agreed on for the
-- packages of one organization (the subordinate's code, on both sides):
-- its reports, returns and transfers are packed and unpacked with it.
-- Organizations without a row use the installation's archive password (the
-- written default unless statistics.ini sets another). PASSWORD is stored
-- scrambled as the other stored passwords are (in base64).
CREATE TABLE SYS_LINK_PASSWORD (
  ORGCODE  varchar(200) PRIMARY KEY,
  PASSWORD varchar(400) NOT NULL
);
